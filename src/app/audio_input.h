#pragma once
// The capture device the document opens: the sound card, or the SDR audio
// that the setting AudioInput names (standard input or a UDP port), chosen
// afresh each time capture is opened.
#include <memory>
#include <string>

#include "core/settings.h"
#include "platform/audio_capture.h"
#include "platform/stream_capture.h"

namespace selvane::app {

class AudioInputSelector final : public platform::AudioCapture {
  public:
    explicit AudioInputSelector(platform::AudioCapture& soundCard) : soundCard_(soundCard) {}
    // Where AudioInput and AudioInputRate are read; without, the sound card.
    void useSettings(const core::Settings& settings) { settings_ = &settings; }

    // The sound-card table always lists the sound cards.
    int deviceCount() override { return soundCard_.deviceCount(); }
    std::optional<std::string> deviceName(int id) override { return soundCard_.deviceName(id); }

    platform::CaptureResult open(int deviceId) override;
    platform::CaptureResult prepare(platform::CaptureBuffer& b) override {
        return active().prepare(b);
    }
    platform::CaptureResult add(platform::CaptureBuffer& b) override { return active().add(b); }
    platform::CaptureResult start() override { return active().start(); }
    platform::CaptureResult reset() override { return active().reset(); }
    platform::CaptureResult unprepare(platform::CaptureBuffer& b) override {
        return active().unprepare(b);
    }
    platform::CaptureResult close() override { return active().close(); }
    bool finished() const override { return stream_ && active_ == stream_.get() && stream_->finished(); }
    std::string errorDetail() const override;
    std::vector<std::string> takeNotices() override;

    // The SDR source in use, if any (tests ask for its UDP port).
    platform::StreamCapture* stream() { return active_ == stream_.get() ? stream_.get() : nullptr; }

  private:
    platform::AudioCapture& active() { return active_ ? *active_ : soundCard_; }

    platform::AudioCapture& soundCard_;
    const core::Settings* settings_ = nullptr;
    std::unique_ptr<platform::StreamCapture> stream_;
    platform::AudioCapture* active_ = nullptr;
    std::string detail_;
};

}  // namespace selvane::app
