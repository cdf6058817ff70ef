#include "platform/main_thread_queue.h"

namespace selvane::platform {

void MainThreadQueue::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        count_.store(static_cast<int>(tasks_.size()), std::memory_order_release);
    }
    if (wakeup_) wakeup_();
}

int MainThreadQueue::drain() {
    if (empty()) return 0;
    std::vector<Task> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready.swap(tasks_);
        count_.store(0, std::memory_order_release);
    }
    for (Task& t : ready) t();
    return static_cast<int>(ready.size());
}

}  // namespace selvane::platform
