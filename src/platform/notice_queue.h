#pragma once
// Messages for the user from threads beside the processing cycle (a server,
// a broker connection, an audio reader), collected until the cycle shows them.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace selvane::platform {

class NoticeQueue {
  public:
    void post(std::string notice) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (notices_.size() < kMaxHeld) notices_.push_back(std::move(notice));
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(notices_, {});
    }

  private:
    // Beyond this many unread notices the rest are the same story.
    static constexpr std::size_t kMaxHeld = 64;
    std::mutex mutex_;
    std::vector<std::string> notices_;
};

}  // namespace selvane::platform
