#pragma once
// Work handed from a worker thread to the program's own thread: the worker
// posts, the program's thread drains (its processing cycle, its event loop or
// the headless main loop). An optional wake-up lets an event loop schedule
// the drain as soon as something arrives.
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace selvane::platform {

class MainThreadQueue {
  public:
    using Task = std::function<void()>;

    // Any thread. The wake-up, when set, is called on the posting thread.
    void post(Task task);
    // The program's thread: runs what was posted, in order, and answers how
    // many tasks ran. Tasks posted while it runs wait for the next drain.
    int drain();
    bool empty() const { return count_.load(std::memory_order_acquire) == 0; }

    // Set before any worker starts; it must be safe to call from any thread.
    void setWakeup(std::function<void()> wakeup) { wakeup_ = std::move(wakeup); }

  private:
    std::mutex mutex_;
    std::vector<Task> tasks_;
    std::atomic<int> count_{0};
    std::function<void()> wakeup_;
};

}  // namespace selvane::platform
