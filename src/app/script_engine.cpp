#include "app/script_engine.h"

#include <algorithm>
#include <filesystem>

#include "app/text_numbers.h"

namespace selvane::app {

namespace {

constexpr const char* kTitleStarted = "Selvane from Ardwyn - processing script commands";
constexpr const char* kTitleLine = "Selvane from Ardwyn - processing script command ";
constexpr const char* kTitleEnded = "Selvane from Ardwyn - script ended";
constexpr const char* kTitleTooLong = "Selvane from Ardwyn - script line too long, not run: ";
constexpr const char* kTitleRefused = "Selvane from Ardwyn - script command refused: ";

// A subcarrier must lie inside the band of 48 kHz audio.
constexpr int kMinSubcarrierHz = 1;
constexpr int kMaxSubcarrierHz = 23999;

// "com" sends 8 data bits, no parity, one stop bit; its port waits 25 ms for
// a byte to read and 50 ms + 10 ms a byte for a write.
constexpr const char* kComLineSettings = "%d,n,8,1";
constexpr int kComReadTimeoutMs = 25;
constexpr int kComWriteConstantMs = 50;
constexpr int kComWritePerByteMs = 10;

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

void removeAll(std::string& s, std::string_view what) {
    for (std::size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The data text of a "com" line as bytes: a final <cr>, <lf> or <crlf>
// becomes the line end (every other copy of it is dropped), then from the
// start up to the third-last byte "\hh" becomes byte hh and "\\" one
// backslash.
std::string serialBytes(std::string text) {
    if (endsWith(text, "<cr>")) {
        removeAll(text, "<cr>");
        text += '\r';
    }
    if (endsWith(text, "<lf>")) {
        removeAll(text, "<lf>");
        text += '\n';
    }
    if (endsWith(text, "<crlf>")) {
        removeAll(text, "<crlf>");
        text += "\r\n";
    }
    std::string bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\\' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
            if (text[i + 1] == '\\') {
                bytes += '\\';
                i += 2;
                continue;
            }
        }
        bytes += text[i++];
    }
    return bytes;
}

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

bool validClockTime(int h, int m, int s) {
    return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59;
}

// The next calendar day: across a change of daylight saving time the same
// clock time tomorrow is 23 or 25 hours away, not 24.
platform::CivilTime nextDay(platform::CivilTime c) {
    if (++c.day > daysInMonth(c.year, c.month)) {
        c.day = 1;
        if (++c.month > 12) {
            c.month = 1;
            ++c.year;
        }
    }
    return c;
}

std::optional<std::int64_t> fromLocal(const platform::Clock& clock, const platform::CivilTime& c) {
    const std::int64_t t = clock.fromLocal(c);
    if (t < 0) return std::nullopt;
    return t;
}

}  // namespace

std::optional<SerialOutput> parseSerialOutput(std::string_view line) {
    if (line.size() <= 4 || !startsWith(line, "com")) return std::nullopt;
    const std::string_view text = line.substr(4, ScriptEngine::kMaxLine);
    const std::vector<int> n = scanNumbers(text, "%d:%d");
    if (n.size() != 2) return std::nullopt;
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos || blank + 1 >= text.size()) return std::nullopt;
    return SerialOutput{n[0], n[1], serialBytes(std::string(text.substr(blank + 1)))};
}

std::optional<std::int64_t> waitUntilTime(std::string_view text, const platform::Clock& clock,
                                          std::int64_t now) {
    const std::vector<int> full = scanNumbers(text, "%d-%d-%d %d:%d:%d");
    if (full.size() == 6) {
        const platform::CivilTime c{full[0], full[1], full[2], full[3], full[4], full[5]};
        if (c.year < 1970 || c.year > 9999 || c.month < 1 || c.month > 12 || c.day < 1 ||
            c.day > daysInMonth(c.year, c.month) || !validClockTime(c.hour, c.minute, c.second))
            return std::nullopt;
        return fromLocal(clock, c);
    }
    const std::vector<int> hms = scanNumbers(text, "%d:%d:%d");
    if (hms.size() != 3 || !validClockTime(hms[0], hms[1], hms[2])) return std::nullopt;
    platform::CivilTime today = clock.local(now);
    today.hour = hms[0];
    today.minute = hms[1];
    today.second = hms[2];
    const std::optional<std::int64_t> t = fromLocal(clock, today);
    if (t && *t >= now) return t;
    return fromLocal(clock, nextDay(today));
}

ScriptEngine::ScriptEngine(ScriptWorld world) : world_(std::move(world)) {}

ScriptEngine::~ScriptEngine() = default;

bool ScriptEngine::start(const std::string& path) {
    if (file_) return false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    file_.reset(f);
    abort_ = false;
    stoppedOnError_ = false;
    waitUntilMs_ = 0;
    resumeAtMs_ = 0;
    passWaited_ = false;
    repeated_ = false;
    world_.ui.setTitle(kTitleStarted);
    requestTimer();
    return true;
}

void ScriptEngine::abort() {
    if (!file_) return;
    abort_ = true;
    // A step under way (a message box of a command is open) ends the script
    // when it returns.
    if (inStep_) return;
    end(true);
    requestTimer();
}

int ScriptEngine::nextStepDelayMs() const {
    if (!file_) return -1;
    if (abort_) return 0;
    const std::int64_t left = resumeAtMs_ - nowMs();
    if (left <= 0) return 0;
    return static_cast<int>(std::min<std::int64_t>(left, kWaitPollMs));
}

void ScriptEngine::step() {
    // A step that is already under way (its command shows a message box,
    // whose own event loop runs the timers) asks for the next one itself.
    if (!file_ || inStep_) return;
    if (abort_ || nowMs() >= resumeAtMs_) {
        inStep_ = true;
        runLine();
        inStep_ = false;
    }
    requestTimer();
}

void ScriptEngine::requestTimer() {
    if (timerRequest_) timerRequest_(nextStepDelayMs());
}

void ScriptEngine::end(bool withTitle) {
    file_.reset();
    if (withTitle) world_.ui.setTitle(kTitleEnded);
}

std::optional<ScriptEngine::Line> ScriptEngine::readLine() {
    // Two characters beyond the limit tell a line that is too long from one
    // that only carries a carriage return; the rest of a long line is read
    // and dropped.
    Line line;
    std::size_t length = 0;
    bool any = false;
    for (int c; (c = std::getc(file_.get())) != EOF;) {
        any = true;
        if (c == '\n') break;
        ++length;
        if (line.text.size() < kMaxLine + 2) line.text += static_cast<char>(c);
    }
    if (!any) return std::nullopt;
    if (length == line.text.size()) {
        // Written on Windows: the line ends in CR LF.
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
        line.tooLong = line.text.size() > kMaxLine;
    } else {
        line.tooLong = true;
    }
    // A line is text: it ends at a NUL byte.
    if (const std::size_t nul = line.text.find('\0'); nul != std::string::npos)
        line.text.resize(nul);
    return line;
}

void ScriptEngine::runLine() {
    if (abort_) {
        end(true);
        return;
    }
    const std::optional<Line> line = readLine();
    if (!line) {
        end(true);
        return;
    }
    if (line->tooLong) {
        world_.ui.setTitle(kTitleTooLong + line->text.substr(0, kMaxLine) + "...");
    } else {
        world_.ui.setTitle(kTitleLine + line->text);
        execute(line->text);
    }
    if (!file_) return;  // stopped by a serial port error
    if (abort_) {
        end(true);
        return;
    }
    const std::int64_t now = nowMs();
    std::int64_t resume = 0;
    if (waitUntilMs_ > now) {
        resume = waitUntilMs_;
        passWaited_ = true;
    }
    if (repeated_) {
        // A loop that never waits would run its commands (and start its
        // programs) as fast as the machine goes.
        if (!passWaited_) resume = std::max(resume, now + kIdlePassMs);
        repeated_ = false;
        passWaited_ = false;
    }
    resumeAtMs_ = resume;
}

void ScriptEngine::execute(const std::string& line) {
    struct Command {
        std::string_view keyword;
        std::size_t longerThan;  // the line must be longer than this
        void (ScriptEngine::*run)(const std::string&);
    };
    static constexpr Command kCommands[] = {
        {"start", 0, &ScriptEngine::runStart},      {"stop", 0, &ScriptEngine::runStop},
        {"record", 0, &ScriptEngine::runRecord},    {"log", 0, &ScriptEngine::runLog},
        {"VHF", 0, &ScriptEngine::runVhf},          {"HF", 0, &ScriptEngine::runHf},
        {"Navtex", 0, &ScriptEngine::runNavtex},    {"DGPS", 0, &ScriptEngine::runDgps},
        {"com", 4, &ScriptEngine::runCom},          {"shell", 6, &ScriptEngine::runShell},
        {"wait for", 9, &ScriptEngine::runWaitFor}, {"wait until", 11, &ScriptEngine::runWaitUntil},
        {"repeat", 0, &ScriptEngine::runRepeat},    {"exit", 0, &ScriptEngine::runExit},
    };
    for (const Command& c : kCommands) {
        if (!file_) return;
        if (startsWith(line, c.keyword) && line.size() > c.longerThan) (this->*c.run)(line);
    }
}

void ScriptEngine::refuse(const std::string& line) {
    world_.ui.setTitle(kTitleRefused + line);
}

// What the menu would not do, a script does not do either: "Start" while
// running, "Record" while recording (the same file name in the same second
// would truncate the recording being written).
void ScriptEngine::runStart(const std::string&) {
    if (world_.doc.commandState().startEnabled) world_.doc.StartProcessing();
}

void ScriptEngine::runStop(const std::string&) {
    if (world_.doc.commandState().stopEnabled) world_.doc.StopProcessing();
}

void ScriptEngine::runRecord(const std::string&) {
    if (world_.doc.commandState().recordEnabled) world_.doc.StartRecording();
}

void ScriptEngine::runLog(const std::string& line) {
    world_.appendDecodedLog(line.substr(3) + platform::formatUtc(world_.clock, world_.clock.now(),
                                                                 " [%y-%m-%d %H:%M:%S]"));
}

void ScriptEngine::runVhf(const std::string&) {
    world_.selectMode(core::Mode::Vhf);
}

void ScriptEngine::runHf(const std::string& line) {
    core::Settings& s = world_.doc.settings();
    const std::vector<int> n = scanNumbers(line, "HF %d");
    if (n.size() == 1 && n[0] >= kMinSubcarrierHz && n[0] <= kMaxSubcarrierHz) s.Subcarrier = n[0];
    s.HFinv = contains(line, "inv") ? 1 : 0;
    world_.selectMode(core::Mode::Hf);
}

void ScriptEngine::runNavtex(const std::string&) {
    world_.selectMode(core::Mode::Navtex);
}

void ScriptEngine::runDgps(const std::string& line) {
    core::Settings& s = world_.doc.settings();
    std::string_view rest = line;
    auto cutAt = [&](std::size_t at) { rest = rest.substr(std::min(at, rest.size())); };
    if (contains(line, "DGPS 100")) {
        s.DgpsBaud = 0;
        cutAt(9);
    } else if (contains(line, "DGPS 200")) {
        s.DgpsBaud = 1;
        cutAt(9);
    } else if (contains(line, "DGPS auto")) {
        s.DgpsBaud = 2;
        cutAt(10);
    }
    const std::vector<int> n = scanNumbers(rest, "%d");
    if (n.size() == 1 && n[0] >= kMinSubcarrierHz && n[0] <= kMaxSubcarrierHz) s.Subcarrier = n[0];
    s.DgpsAfc = contains(rest, "afc") ? 1 : 0;
    world_.selectMode(core::Mode::Dgps);
}

void ScriptEngine::runCom(const std::string& line) {
    const std::optional<SerialOutput> out = parseSerialOutput(line);
    if (!out) return;
    char settings[32];
    std::snprintf(settings, sizeof settings, kComLineSettings, out->rate);
    platform::SerialOptions options;
    options.lineSettings = settings;
    options.readTimeoutMs = kComReadTimeoutMs;
    options.writeTimeoutConstantMs = kComWriteConstantMs;
    options.writeTimeoutMultiplierMs = kComWritePerByteMs;
    platform::SerialError error = platform::SerialError::None;
    std::unique_ptr<platform::SerialPort> port = world_.serialPorts.open(out->port, options, error);
    if (!port) {
        const char* text = error == platform::SerialError::BadSettings ? "BuildCommDCB failed"
                           : error == platform::SerialError::ConfigFailed
                               ? "Error setting comm state"
                               : "Error opening port";
        world_.ui.messageBox(text, platform::BoxKind::Error);
        stoppedOnError_ = true;
        end(false);
        return;
    }
    port->write(reinterpret_cast<const std::uint8_t*>(out->bytes.data()), out->bytes.size());
    port->flush();
}

void ScriptEngine::runShell(const std::string& line) {
    world_.shell.open(line.substr(6));
}

void ScriptEngine::runWaitFor(const std::string& line) {
    const std::optional<std::int64_t> seconds = parseHoursMinutesSeconds(line.substr(9));
    if (!seconds) {
        refuse(line);
        return;
    }
    waitUntilMs_ = nowMs() + *seconds * 1000;
}

void ScriptEngine::runWaitUntil(const std::string& line) {
    const std::optional<std::int64_t> t =
        waitUntilTime(line.substr(11), world_.clock, world_.clock.now());
    if (!t) {
        refuse(line);
        return;
    }
    waitUntilMs_ = *t * 1000;
}

void ScriptEngine::runRepeat(const std::string&) {
    std::rewind(file_.get());
    repeated_ = true;
}

void ScriptEngine::runExit(const std::string&) {
    abort_ = true;
}

}  // namespace selvane::app
