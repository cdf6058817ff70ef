#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio_capture.h"

namespace selvane::platform {

// A capture device without a sound card: deliver() fills the oldest queued
// buffer as a backend would. Each operation's result can be forced to fail.
class FakeCapture final : public AudioCapture {
  public:
    int deviceCount() override { return static_cast<int>(names.size()); }
    std::optional<std::string> deviceName(int id) override;
    CaptureResult open(int deviceId) override;
    CaptureResult prepare(CaptureBuffer& b) override;
    CaptureResult add(CaptureBuffer& b) override;
    CaptureResult start() override;
    CaptureResult reset() override;
    CaptureResult unprepare(CaptureBuffer& b) override;
    CaptureResult close() override;

    // Fills the oldest queued buffer with bytes (at most 48000) and marks it
    // done; false when no buffer is queued.
    bool deliver(const std::vector<std::uint8_t>& bytes);
    std::size_t queued() const { return queue.size(); }
    bool finished() const override { return ended; }
    std::vector<std::string> takeNotices() override { return std::exchange(notices, {}); }

    std::vector<std::string> names{"Fake card 1", "Fake card 2"};
    std::map<std::string, CaptureResult> failures;  // operation name -> code
    bool isOpen = false;
    bool started = false;
    int openedDevice = -100;
    int openCount = 0;
    int closeCount = 0;
    std::deque<CaptureBuffer*> queue;
    bool ended = false;  // a source with an end (a pipe) has delivered its last sample
    std::vector<std::string> notices;

  private:
    CaptureResult result(const char* op) const;
};

}  // namespace selvane::platform
