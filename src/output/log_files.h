#pragma once
// The three families of daily log files in the log directory: decoded
// messages "selvaneYYMMDD.log", formal DSC lines "dscformalYYMMDD.log" and
// raw DSC symbols "dscrawYYMMDD.log", dated in UTC. Every line opens its file
// for appending, writes and closes it, so the files are always complete and
// a new file starts by itself at 00:00 UTC. A line whose file cannot be
// opened or written (a full disk, a missing folder) is lost to that file
// only: the line stays in the message store and decoding goes on. The first
// failure of a log is reported once, with the reason; the report comes again
// only after the log has been written successfully in between.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/settings.h"
#include "platform/clock.h"

namespace selvane::output {

// The directory chooser's rule: a directory that does not end with the
// separator gets one. An empty directory stays empty (the current
// directory) rather than becoming the file-system root.
std::string withTrailingSeparator(std::string directory);

class LogFiles {
  public:
    // LogDirectory is read again for every line, so a change takes effect at
    // once.
    LogFiles(const core::Settings& settings, const platform::Clock& clock)
        : settings_(settings), clock_(clock) {}

    // Receives the one-line report of a log that could not be written, e.g.
    // "Cannot write the log file /var/log/x.log (No space left on device).
    // Decoding goes on; the lines stay in the message list."
    using ProblemReport = std::function<void(const std::string& text)>;
    void setProblemReport(ProblemReport report) { report_ = std::move(report); }

    // Each answers whether the line reached its file.
    bool appendDecodedLog(const std::string& line);
    bool appendFormalLog(const std::string& line);
    // "%02d " for each symbol value, then "[yy-mm-dd hh:mm:ss]" in UTC.
    bool appendRawLog(const int* symbols, std::size_t count);

    // The paths the next line of each log goes to (the current UTC date).
    std::string decodedLogPath() const { return pathFor("selvane", clock_.now()); }
    std::string formalLogPath() const { return pathFor("dscformal", clock_.now()); }
    std::string rawLogPath() const { return pathFor("dscraw", clock_.now()); }

    // The text of a raw log line without the line end.
    static std::string rawLine(const int* symbols, std::size_t count, const platform::Clock& clock,
                               std::int64_t t);

  private:
    enum Family { Decoded, Formal, Raw };
    std::string pathFor(const char* family, std::int64_t t) const;
    bool append(Family family, const std::string& path, const std::string& line);

    const core::Settings& settings_;
    const platform::Clock& clock_;
    ProblemReport report_;
    std::array<bool, 3> failing_{};  // reported and not written since, per family
};

}  // namespace selvane::output
