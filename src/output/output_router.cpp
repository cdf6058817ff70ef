#include "output/output_router.h"

#include "output/alerts.h"
#include "output/floating_window.h"

namespace selvane::output {

namespace {

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace

void OutputRouter::appendDecodedLog(const std::string& line) {
    logs_.appendDecodedLog(line);
}

void OutputRouter::formalOutput(const std::string& line) {
    if (settings_.Formal != 0) logs_.appendFormalLog(line);
    if (settings_.UdpFlag != 0 && datagramSink_) datagramSink_(line);
}

void OutputRouter::appendRawLog(const int* symbols, std::size_t count) {
    logs_.appendRawLog(symbols, count);
}

void OutputRouter::floatingWindowLine(const std::string& line) {
    previousFloating_ = latestFloating_;
    latestFloating_ = line;
    if (floatingWindow_) floatingWindow_->show(latestFloating_, previousFloating_);
}

void OutputRouter::replaceInFloatingLines(const std::string& from, const std::string& to) {
    replaceAll(latestFloating_, from, to);
    replaceAll(previousFloating_, from, to);
    if (floatingWindow_) floatingWindow_->show(latestFloating_, previousFloating_);
}

void OutputRouter::contentAlert(const std::string& /*alertString*/, const std::string& line) {
    ++contentAlerts_;
    lastAlertLine_ = line;
    if (alerts_) alerts_->raiseAlert(line);
}

void OutputRouter::distressAlarm(const std::string& line) {
    ++distressAlarms_;
    lastAlarmLine_ = line;
    if (alerts_) alerts_->raiseAlarm(line);
}

}  // namespace selvane::output
