#pragma once
// Script files: plain text, one command per line, for unattended schedules
// (NAVTEX at the broadcast times, DSC the rest of the day, a mark in the log,
// a command to the receiver over a serial line).
//
// The engine never loops on its own. The program's script timer calls step()
// and asks nextStepDelayMs() when to call it again: a line is one step, and a
// wait is a state that each step only looks at, so decoding, drawing and the
// other commands go on while a script waits, in the window and without one.
//
// A line is tested against each keyword at its start (case matters):
//
//   start | stop | record      the Process commands, when they are enabled
//   log TEXT                   TEXT and " [yy-mm-dd hh:mm:ss]" (UTC) to the
//                              decoded log
//   VHF | HF [HZ] [inv] | Navtex | DGPS [100|200|auto] [HZ] [afc]
//                              the mode commands with their settings
//   com PORT:RATE DATA         DATA to serial port PORT at RATE bit/s, 8n1;
//                              \hh is a byte, \\ a backslash, a final <cr>,
//                              <lf> or <crlf> the line end
//   shell TARGET               opens a document or starts a program
//   wait for H:M:S             the next line runs that much later
//   wait until [Y-M-D ]H:M:S   ... at that local time (today or tomorrow)
//   repeat                     the next line is the first line again
//   exit                       ends the script
//
// Anything else is shown in the title and otherwise ignored.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/document.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/ui.h"

namespace selvane::app {

// What a script reaches the world through.
struct ScriptWorld {
    core::CSelvaneDoc& doc;
    const platform::Clock& clock;
    platform::UserInterface& ui;
    platform::SerialPorts& serialPorts;
    platform::Shell& shell;
    // The mode commands as the menu runs them, without their dialogs.
    std::function<void(core::Mode)> selectMode;
    std::function<void(const std::string&)> appendDecodedLog;
};

// A "com" line taken apart: where to, and the bytes to send.
struct SerialOutput {
    int port = 0;
    int rate = 0;
    std::string bytes;
};
// Nothing when the line does not read as "com" PORT ":" RATE, a blank and at
// least one character of data.
std::optional<SerialOutput> parseSerialOutput(std::string_view line);

// The time "wait until" waits for (seconds since 1970): a local date and
// time, or a local clock time today, or tomorrow when today's is already
// past. Nothing when the text does not read or a field is out of range.
std::optional<std::int64_t> waitUntilTime(std::string_view text, const platform::Clock& clock,
                                          std::int64_t now);

class ScriptEngine {
  public:
    // Longer lines are refused rather than cut: a cut "shell" line would run
    // another program, a cut "com" line send part of its data.
    static constexpr std::size_t kMaxLine = 99;
    // A wait is looked at this often.
    static constexpr int kWaitPollMs = 250;
    // A pass through a repeated script that did not wait pauses this long.
    static constexpr std::int64_t kIdlePassMs = 1000;

    explicit ScriptEngine(ScriptWorld world);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Runs the script in the file; false, and nothing changes, when it cannot
    // be opened or a script is already running.
    bool start(const std::string& path);
    // "Abort script" (and Escape, X, a close request, a signal): the script
    // ends at once, or at the end of the step under way.
    void abort();
    bool running() const { return file_ != nullptr; }
    // One line, or one look at the wait.
    void step();
    // Milliseconds until step() has something to do; -1 when no script runs.
    int nextStepDelayMs() const;
    // Told nextStepDelayMs() whenever it may have changed (start, each step,
    // the end): the program arms its script timer with it.
    void setTimerRequest(std::function<void(int delayMs)> request) {
        timerRequest_ = std::move(request);
    }
    // Whether the last script was stopped by a serial port that failed.
    bool stoppedOnError() const { return stoppedOnError_; }

  private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct Line {
        std::string text;
        bool tooLong = false;
    };

    std::optional<Line> readLine();
    void runLine();
    void execute(const std::string& line);
    void end(bool withTitle);
    void requestTimer();
    std::int64_t nowMs() const { return world_.clock.nowMilliseconds(); }

    void runStart(const std::string& line);
    void runStop(const std::string& line);
    void runRecord(const std::string& line);
    void runLog(const std::string& line);
    void runVhf(const std::string& line);
    void runHf(const std::string& line);
    void runNavtex(const std::string& line);
    void runDgps(const std::string& line);
    void runCom(const std::string& line);
    void runShell(const std::string& line);
    void runWaitFor(const std::string& line);
    void runWaitUntil(const std::string& line);
    void runRepeat(const std::string& line);
    void runExit(const std::string& line);
    void refuse(const std::string& line);

    ScriptWorld world_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::function<void(int)> timerRequest_;
    bool abort_ = false;
    bool inStep_ = false;
    bool stoppedOnError_ = false;
    // The time the last wait runs to (not reset: a later line waits only for
    // a later time), and when the next line may run.
    std::int64_t waitUntilMs_ = 0;
    std::int64_t resumeAtMs_ = 0;
    // Whether the current pass through the script has waited, and whether
    // the line just run was "repeat".
    bool passWaited_ = false;
    bool repeated_ = false;
};

}  // namespace selvane::app
