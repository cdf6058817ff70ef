#include "app/audio_input.h"

namespace selvane::app {

namespace {
constexpr platform::CaptureResult kInvalidParameter = 11;
}

platform::CaptureResult AudioInputSelector::open(int deviceId) {
    detail_.clear();
    if (settings_ == nullptr || settings_->AudioInput.empty()) {
        active_ = &soundCard_;
        return soundCard_.open(deviceId);
    }
    std::string error;
    const std::optional<platform::StreamSource> source =
        platform::parseStreamSource(settings_->AudioInput, settings_->AudioInputRate, error);
    if (!source) {
        detail_ = "AudioInput: " + error;
        active_ = nullptr;
        return kInvalidParameter;
    }
    // A source left over from an earlier run is finished with first.
    if (stream_) stream_->close();
    stream_ = std::make_unique<platform::StreamCapture>(*source);
    active_ = stream_.get();
    return stream_->open(0);
}

std::string AudioInputSelector::errorDetail() const {
    if (!detail_.empty()) return detail_;
    return active_ ? active_->errorDetail() : std::string();
}

std::vector<std::string> AudioInputSelector::takeNotices() {
    return active_ ? active_->takeNotices() : std::vector<std::string>{};
}

}  // namespace selvane::app
