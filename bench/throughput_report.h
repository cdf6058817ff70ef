#pragma once
// The throughput runner's command line, its figures and the two places they
// are written to: a CSV file rewritten on each run and the section of the
// benchmarks page between its throughput markers.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bench/harness.h"

namespace selvane::bench {

inline constexpr double kGoalRealTime = 1000.0;

struct ThroughputOptions {
    double minutes = 60.0;  // corpus length per mode
    int runs = 5;           // timed runs after one warm-up
    bool writeDocs = true;
    bool program = true;  // also time the whole program on a recording
    std::string csvPath;
    std::string docsPath;
    std::vector<BenchMode> modes;  // in the order they are measured
    // --set KEY=VALUE: each mode is measured a second time with these.
    std::vector<std::string> settings;
};

struct ParsedOptions {
    ThroughputOptions options;
    bool help = false;
    std::string error;  // empty when the arguments were understood
};

// `defaults` supplies the file paths; every mode is measured unless --modes
// names some.
ParsedOptions parseThroughputOptions(const std::vector<std::string>& args,
                                     const ThroughputOptions& defaults);
std::string throughputHelp();

struct Spread {
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
};
// Median (the mean of the middle two for an even count), minimum and maximum;
// all zero for no values.
Spread spreadOf(std::vector<double> values);

struct Environment {
    std::string dateUtc;  // "2026-12-08 06:10 UTC"
    std::string cpu;
    std::string compiler;
    std::string buildType;
    std::string flags;
    double corpusMinutes = 0.0;
    int runs = 0;
};

// "model name" of the first processor in the text of /proc/cpuinfo, blanks
// collapsed; "unknown" when there is none.
std::string cpuModelFrom(const std::string& cpuinfo);

struct ModeResult {
    BenchMode mode = BenchMode::VhfDsc;
    std::vector<std::string> settings;  // beside the mode's own; empty: as it comes
    double audioSeconds = 0.0;
    std::size_t transmissions = 0;
    std::string transmissionWord;  // "calls", "messages", "frames"
    // Audio seconds per CPU second of each timed run, and the CPU seconds.
    std::vector<double> inProcessSpeed;
    std::vector<double> inProcessCpu;
    std::size_t lines = 0;
    bool program = false;  // whole-program figures present
    std::vector<double> programSpeed;
    std::vector<double> programCpu;
    long long programLines = -1;  // -1: the program did not say
};

// Display name of a mode in the table ("VHF DSC", "DGPS auto", ...).
std::string modeTitle(BenchMode mode);

std::string csvText(const Environment& env, const std::vector<ModeResult>& results);
// The Markdown written between the throughput markers: what was measured,
// on what, and the table.
std::string docsSection(const Environment& env, const std::vector<ModeResult>& results);

inline constexpr const char* kDocsBegin = "<!-- throughput:begin -->";
inline constexpr const char* kDocsEnd = "<!-- throughput:end -->";
// `text` with everything between the two marker lines replaced by `body`
// (which ends with a newline); empty when a marker is missing or they are out
// of order.
std::optional<std::string> replaceBetweenMarkers(const std::string& text, const std::string& begin,
                                                 const std::string& end, const std::string& body);

}  // namespace selvane::bench
