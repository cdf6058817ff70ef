#include "navtex/navtex_line_assembler.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "navtex/navtex_tables.h"

namespace selvane::navtex {

namespace {

constexpr const char* kTitleWaiting = "Selvane - Navtex mode - in sync - waiting for ZCZC";

bool contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// White space as the C library sees it in the "C" locale.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// " (Navigational warning)" as "Navigational warning": the annotation
// without its leading blank and brackets.
std::string trimmedName(std::string_view text) {
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

}  // namespace

NavtexLineAssembler::NavtexLineAssembler(const core::Settings& settings,
                                         core::MessageStore& messages,
                                         core::DecoderOutputs& outputs,
                                         const platform::Clock& clock, platform::UserInterface& ui,
                                         NavtexShared& shared, std::function<void()> scrollToNewest)
    : settings_(settings),
      messages_(messages),
      outputs_(outputs),
      clock_(clock),
      ui_(ui),
      shared_(shared),
      scrollToNewest_(std::move(scrollToNewest)) {}

void NavtexLineAssembler::completeLine() {
    std::string& line = messages_.currentLine();
    const std::size_t softOnly = std::exchange(shared_.softOnly, 0);
    if (line.empty()) return;
    // A line more than half made of unreadable characters is noise, unless it
    // may be a header.
    const auto bad =
        static_cast<std::size_t>(std::count(line.begin(), line.end(), '|')) + softOnly;
    if (bad > line.size() / 2 && !contains(line, "ZCZC")) {
        line.clear();
        return;
    }
    finishLine();
}

void NavtexLineAssembler::serialNavtexByte(std::uint8_t byte) {
    if (byte != 10) {
        // An over-long line keeps its start and the latest byte in the last
        // position.
        if (serialFill_ < kSerialLineBytes)
            serialLine_[serialFill_++] = static_cast<char>(byte);
        else
            serialLine_[kSerialLineBytes - 1] = static_cast<char>(byte);
        return;
    }
    messages_.currentLine() = serialLineText(serialLine_.data(), serialFill_);
    serialFill_ = 0;
    finishLine();
}

std::string NavtexLineAssembler::serialLineText(const char* bytes, std::size_t count) {
    // The text ends at a NUL byte, as a C string would.
    const char* end = std::find(bytes, bytes + count, '\0');
    std::string raw(bytes, end);
    std::replace_if(
        raw.begin(), raw.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    while (!raw.empty() && isBlank(raw.back())) raw.pop_back();
    std::string text;
    text.reserve(raw.size() + 16);
    for (char c : raw) {
        if (c == '>')
            text += "ZCZC ";
        else if (c == '<')
            text += "NNNN";
        else
            text += c;
    }
    return text;
}

void NavtexLineAssembler::finishLine() {
    const std::string line = messages_.currentLine();
    raiseAlerts(line);

    const std::size_t z = line.find("ZCZC");
    bool header = false;
    if (z != std::string::npos && headerAccepted(line, z)) {
        header = true;
        shared_.receiving = true;
        message_ = core::NavtexRecord{};
        message_.inMessage = true;
        // An empty line stands before every accepted header.
        messages_.currentLine().clear();
        advance(core::NavtexRecord{});
        messages_.currentLine() = line;
        const bool longEnough = line.size() >= z + 9;
        if (longEnough && isUpper(line[z + 5]) && isUpper(line[z + 6]) && isDigit(line[z + 7]) &&
            isDigit(line[z + 8])) {
            message_.station = line[z + 5];
            message_.subject = line[z + 6];
            message_.number = (line[z + 7] - '0') * 10 + (line[z + 8] - '0');
            message_.stationName = trimmedName(stationText(settings_.NavArea, line[z + 5]));
            message_.subjectName = trimmedName(subjectText(line[z + 6]));
            messages_.currentLine() = "ZCZC";
            core::NavtexRecord marker = message_;
            marker.marker = true;
            advance(marker);
            outputs_.appendDecodedLog("\nZCZC" + timeStamp());
            std::string text = line.substr(z + 5);
            text += stationText(settings_.NavArea, line[z + 5]);
            text += subjectText(line[z + 6]);
            messages_.currentLine() = std::move(text);
        }
    }

    if (settings_.Strict == 0 || shared_.receiving) {
        const std::string& out = messages_.currentLine();
        if (contains(out, "ZCZC") || contains(out, "NNNN"))
            outputs_.appendDecodedLog(out + timeStamp());
        else
            outputs_.appendDecodedLog(out);
        core::NavtexRecord record;
        if (shared_.receiving) {
            record = message_;
            record.header = header;
            record.end = contains(line, "NNNN");
        }
        advance(record);
        if (scrollToNewest_) scrollToNewest_();
    }
    messages_.currentLine().clear();

    if (contains(line, "NNNN")) {
        shared_.receiving = false;
        ui_.setTitle(kTitleWaiting);
    }
}

void NavtexLineAssembler::raiseAlerts(const std::string& line) {
    if (settings_.EnableAlerts == 0) return;
    for (const std::string& alert : settings_.AlertString)
        if (!alert.empty() && line.find(alert) != std::string::npos)
            outputs_.contentAlert(alert, line);
}

// With a station or subject list set, a header long enough to carry its B1
// and B2 letters passes only when both lists hold them.
bool NavtexLineAssembler::headerAccepted(const std::string& line, std::size_t z) const {
    const std::string& stations = settings_.NavStaCodes;
    const std::string& subjects = settings_.NavMsgCodes;
    if (stations.empty() && subjects.empty()) return true;
    if (line.size() < z + 9) return true;
    const char b1 = line[z + 5];
    const char b2 = line[z + 6];
    return !stations.empty() && stations.find(b1) != std::string::npos && !subjects.empty() &&
           subjects.find(b2) != std::string::npos;
}

void NavtexLineAssembler::advance(const core::NavtexRecord& navtex) {
    core::MessageRecord record;
    record.source = core::MessageRecord::Source::Navtex;
    record.time = clock_.now();
    record.navtex = navtex;
    messages_.commit(core::MessageStore::Layout::Teleprinter, record);
}

std::string NavtexLineAssembler::timeStamp() const {
    return platform::formatUtc(clock_, clock_.now(), " [%y-%m-%d %H:%M:%S]");
}

}  // namespace selvane::navtex
