#include "output/log_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace selvane::output {

namespace {

constexpr char kSeparator = '/';

// Opens for appending (created when missing, never truncated), writes the
// line and its end, closes. On failure answers the reason (errno), else 0;
// a full disk shows at the latest when the buffer is flushed by fclose.
int appendLine(const std::string& path, const std::string& line) {
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f) return errno ? errno : EIO;
    int error = 0;
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fputc('\n', f) == EOF)
        error = errno ? errno : EIO;
    if (std::fclose(f) != 0 && error == 0) error = errno ? errno : EIO;
    return error;
}

}  // namespace

std::string withTrailingSeparator(std::string directory) {
    if (!directory.empty() && directory.back() != kSeparator) directory += kSeparator;
    return directory;
}

std::string LogFiles::pathFor(const char* family, std::int64_t t) const {
    return withTrailingSeparator(settings_.LogDirectory) + family +
           platform::formatUtc(clock_, t, "%y%m%d") + ".log";
}

bool LogFiles::append(Family family, const std::string& path, const std::string& line) {
    errno = 0;
    const int error = appendLine(path, line);
    bool& failing = failing_[static_cast<std::size_t>(family)];
    if (error == 0) {
        failing = false;
        return true;
    }
    if (!failing) {
        failing = true;
        if (report_)
            report_("Cannot write the log file " + path + " (" + std::strerror(error) +
                    "). Decoding goes on; the lines stay in the message list.");
    }
    return false;
}

bool LogFiles::appendDecodedLog(const std::string& line) {
    return append(Decoded, pathFor("selvane", clock_.now()), line);
}

bool LogFiles::appendFormalLog(const std::string& line) {
    return append(Formal, pathFor("dscformal", clock_.now()), line);
}

bool LogFiles::appendRawLog(const int* symbols, std::size_t count) {
    // One reading of the clock for the file name and the stamp, so a line
    // written at midnight carries the date of its file.
    const std::int64_t t = clock_.now();
    return append(Raw, pathFor("dscraw", t), rawLine(symbols, count, clock_, t));
}

std::string LogFiles::rawLine(const int* symbols, std::size_t count, const platform::Clock& clock,
                              std::int64_t t) {
    std::string line;
    char value[16];
    for (std::size_t i = 0; symbols && i < count; ++i) {
        std::snprintf(value, sizeof value, "%02d ", symbols[i]);
        line += value;
    }
    line += platform::formatUtc(clock, t, "[%y-%m-%d %H:%M:%S]");
    return line;
}

}  // namespace selvane::output
