#pragma once
// Where the decoders' finished lines go besides the message store: the three
// logs, the formal output (formal log and UDP datagram), the floating
// window's two lines and the alerts.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "core/decoder_outputs.h"
#include "core/settings.h"
#include "output/log_files.h"
#include "platform/clock.h"

namespace selvane::output {

class AlertActions;
class FloatingWindow;

class OutputRouter final : public core::DecoderOutputs {
  public:
    // Receives the formal line of a call when UDP output is on; the UDP
    // sender plugs in here. Until one is attached nothing is sent.
    using DatagramSink = std::function<void(const std::string& formalLine)>;

    OutputRouter(const core::Settings& settings, const platform::Clock& clock)
        : settings_(settings), logs_(settings, clock) {}

    void setDatagramSink(DatagramSink sink) { datagramSink_ = std::move(sink); }
    // The alerts' actions and the floating window; until they are attached
    // alerts are only counted and the floating lines only kept.
    void setAlertActions(AlertActions* actions) { alerts_ = actions; }
    void setFloatingWindow(FloatingWindow* window) { floatingWindow_ = window; }
    // Receives the RTCM byte stream of the DGPS frames.
    using RtcmSink = std::function<void(const std::string& bytes)>;
    void setRtcmSink(RtcmSink sink) { rtcmSink_ = std::move(sink); }

    void appendDecodedLog(const std::string& line) override;
    // Formal log while Formal is 1, then the datagram while UdpFlag is 1:
    // the switch of the file does not govern the datagram.
    void formalOutput(const std::string& line) override;
    void appendRawLog(const int* symbols, std::size_t count) override;
    void floatingWindowLine(const std::string& line) override;
    void contentAlert(const std::string& alertString, const std::string& line) override;
    void distressAlarm(const std::string& line) override;
    void rtcmBytes(const std::string& bytes) override {
        if (rtcmSink_) rtcmSink_(bytes);
    }

    // The floating window's texts: the newest line and the one before it.
    const std::string& latestFloatingLine() const { return latestFloating_; }
    const std::string& previousFloatingLine() const { return previousFloating_; }
    // Renaming an MMSI after a look-up rewrites the floating lines too.
    void replaceInFloatingLines(const std::string& from, const std::string& to);

    int contentAlertCount() const { return contentAlerts_; }
    int distressAlarmCount() const { return distressAlarms_; }
    const std::string& lastAlertLine() const { return lastAlertLine_; }
    const std::string& lastAlarmLine() const { return lastAlarmLine_; }

    LogFiles& logs() { return logs_; }

  private:
    const core::Settings& settings_;
    LogFiles logs_;
    DatagramSink datagramSink_;
    AlertActions* alerts_ = nullptr;
    FloatingWindow* floatingWindow_ = nullptr;
    RtcmSink rtcmSink_;
    std::string latestFloating_;
    std::string previousFloating_;
    int contentAlerts_ = 0;
    int distressAlarms_ = 0;
    std::string lastAlertLine_;
    std::string lastAlarmLine_;
};

}  // namespace selvane::output
