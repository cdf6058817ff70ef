/*
 * Turns the runner's arguments into ThroughputOptions and its measured runs into text: a CSV with
 * one row per mode and measurement, and a Markdown section that is spliced into the benchmarks
 * page between two marker lines. parseThroughputOptions checks and normalises the options.
 * spreadOf reduces each mode's per-run speeds to a median, minimum and maximum, and csvText and
 * docsSection both build on that from the same Environment and ModeResult list.
 * replaceBetweenMarkers then swaps the generated section into the page text and leaves everything
 * outside the markers as it was. The functions keep no state between calls and work only on their
 * arguments.
 */
#include "bench/throughput_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace selvane::bench {

namespace {

// The table's order of modes: parseThroughputOptions reorders any --modes list to match it, and
// uses all six when none are named.
constexpr BenchMode kAllModes[] = {BenchMode::VhfDsc,  BenchMode::HfDsc,   BenchMode::Navtex,
                                   BenchMode::Dgps100, BenchMode::Dgps200, BenchMode::DgpsAuto};

// Accepts the text only when stod consumes all of it and the value is finite, so "5x", "ten",
// "inf" and "nan" all give nullopt, though leading blanks are still skipped by stod. The
// exceptions stod throws for unreadable or out-of-range text become the same nullopt.
std::optional<double> number(const std::string& text) {
    try {
        std::size_t used = 0;
        const double d = std::stod(text, &used);
        if (used == text.size() && std::isfinite(d)) return d;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Formats one double with a printf pattern into a 64-byte buffer; snprintf stops at the buffer's
// end and cuts the text short rather than writing past it.
std::string format(const char* fmt, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

// Speeds to three significant figures or so: 2345, 812, 97.3.
std::string speed(double x) {
    // The threshold is 100: at or above it the fraction is dropped (2345.4 gives 2345), and below
    // it one decimal stays (97.34 gives 97.3).
    return format(x >= 100.0 ? "%.0f" : "%.1f", x);
}

// Joins KEY=VALUE settings with `separator` and returns `none` for an empty list; the CSV passes
// an empty `none` and a blank separator, while the Markdown table passes "as it comes" and a
// comma.
std::string settingsText(const std::vector<std::string>& settings, const char* none,
                         const char* separator) {
    if (settings.empty()) return none;
    std::string out;
    for (const std::string& kv : settings) out += (out.empty() ? "" : separator) + kv;
    return out;
}

// Text without commas, quotes or newlines is returned as it is; otherwise the text is wrapped in
// double quotes and each quote inside is doubled, so a CPU name with a comma stays one field.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// The text shown for -h or --help; its stated defaults are those of ThroughputOptions.
std::string throughputHelp() {
    return R"(usage: selvane-bench-throughput [options]

Decodes a fixed, seeded corpus of realistic traffic per mode on one thread and
reports seconds of audio decoded per CPU second ("x real time"): in-process
through the assembled receiver, and the whole program playing the corpus as a
recording. One warm-up run, then the timed runs; the median is reported.

  --minutes N     corpus length per mode in minutes (default 60)
  --runs N        timed runs after the warm-up (default 5)
  --modes LIST    comma-separated: vhf-dsc, hf-dsc, navtex, dgps-100,
                  dgps-200, dgps-auto (default all)
  --no-program    time only the in-process decoders
  --csv FILE      where the CSV of results goes (rewritten)
  --docs FILE     the benchmarks page whose throughput section is rewritten
  --no-docs       leave the benchmarks page alone
  --set KEY=VALUE measure every mode a second time with this setting (may
                  be repeated; all of them go together)
  -h, --help      this text

Exit status: 0 when every mode decoded the same lines on every run, 1 when a
mode decoded nothing, runs disagreed or the program failed, 2 for bad options.
)";
}

ParsedOptions parseThroughputOptions(const std::vector<std::string>& args,
                                     const ThroughputOptions& defaults) {
    ParsedOptions p;
    p.options = defaults;
    // The defaults' mode list is dropped so that an empty list after the loop means no --modes was
    // given; the list is then filled with all six.
    p.options.modes.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        // Takes the argument after the option and advances i past it, so the loop does not read it
        // as an option. At the end of the list it records "<option> needs a value", and each
        // caller returns at once.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                p.error = opt + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (opt == "-h" || opt == "--help") {
            // Help does not stop the loop: later arguments are still checked, and an error among
            // them is returned alongside the help flag.
            p.help = true;
        } else if (opt == "--minutes") {
            const auto v = value();
            if (!v) return p;
            const auto d = number(*v);
            // The range is above 0 and up to 240 minutes; 0.25 gives fifteen seconds of audio per
            // mode.
            if (!d || *d <= 0.0 || *d > 240.0) {
                p.error = "--minutes wants a number of minutes above 0 and at most 240: " + *v;
                return p;
            }
            p.options.minutes = *d;
        } else if (opt == "--runs") {
            const auto v = value();
            if (!v) return p;
            const auto d = number(*v);
            // Only whole numbers pass, by comparing the value with its floor, so "2.5" fails;
            // because number accepts exponent notation, "1e1" passes as 10.
            if (!d || *d != std::floor(*d) || *d < 1.0 || *d > 100.0) {
                p.error = "--runs wants a whole number from 1 to 100: " + *v;
                return p;
            }
            p.options.runs = static_cast<int>(*d);
        } else if (opt == "--modes") {
            const auto v = value();
            if (!v) return p;
            std::stringstream in(*v);
            std::string word;
            // Splits on commas, and getline yields no word for an empty value, so an empty --modes
            // ends with no modes and the error below. A mode already listed, here or by an earlier
            // --modes, is added only once.
            while (std::getline(in, word, ',')) {
                BenchMode m{};
                if (!parseMode(word, m)) {
                    p.error = "unknown mode '" + word +
                              "' (vhf-dsc, hf-dsc, navtex, dgps-100, dgps-200 or dgps-auto)";
                    return p;
                }
                if (std::find(p.options.modes.begin(), p.options.modes.end(), m) ==
                    p.options.modes.end())
                    p.options.modes.push_back(m);
            }
            if (p.options.modes.empty()) {
                p.error = "--modes wants at least one mode";
                return p;
            }
        } else if (opt == "--csv" || opt == "--docs") {
            const auto v = value();
            if (!v) return p;
            // An empty path is refused; this branch serves both options and sets whichever was
            // named, and a later one replaces an earlier one.
            if (v->empty()) {
                p.error = opt + " wants a file name";
                return p;
            }
            (opt == "--csv" ? p.options.csvPath : p.options.docsPath) = *v;
        } else if (opt == "--set") {
            const auto v = value();
            if (!v) return p;
            // Requires an '=' that is not the first character; the npos test also catches an empty
            // value before front() is reached. "=1" and "SoftModem" are refused, while "A=" is
            // kept.
            if (v->find('=') == std::string::npos || v->front() == '=') {
                p.error = "--set wants KEY=VALUE: " + *v;
                return p;
            }
            // Settings accumulate in the order given and are applied together in each mode's
            // second measurement.
            p.options.settings.push_back(*v);
        } else if (opt == "--no-docs") {
            p.options.writeDocs = false;
        } else if (opt == "--no-program") {
            p.options.program = false;
        } else {
            // Anything else ends parsing with this error, including a stray word such as "extra"
            // after a complete option.
            p.error = "unknown option " + opt + " (see --help)";
            return p;
        }
    }
    if (p.options.modes.empty()) p.options.modes.assign(std::begin(kAllModes), std::end(kAllModes));
    // Always in the table's order, whatever order they were named in.
    std::vector<BenchMode> ordered;
    // Filters kAllModes by membership, so "dgps-auto,navtex,vhf-dsc" becomes vhf-dsc, navtex,
    // dgps-auto; duplicates were already dropped when the list was read.
    for (BenchMode m : kAllModes)
        if (std::find(p.options.modes.begin(), p.options.modes.end(), m) != p.options.modes.end())
            ordered.push_back(m);
    p.options.modes = ordered;
    return p;
}

// Takes the values by copy, so sorting leaves the caller's run order intact. For {4, 1, 3, 2},
// sorted to {1, 2, 3, 4}, n is 4 and the median is the mean of values[1] and values[2], which is
// 2.5; for five values the median is values[2].
Spread spreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.median = n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    s.min = values.front();
    s.max = values.back();
    return s;
}

std::string cpuModelFrom(const std::string& cpuinfo) {
    std::istringstream in(cpuinfo);
    std::string line;
    // Scans line by line for a key equal to "model name" once trailing blanks and tabs are
    // trimmed, and skips lines without a colon. A matching line with an empty value does not end
    // the search, so a later processor's model name can be returned.
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        if (key != "model name") continue;
        std::string model;
        bool blank = false;
        // Drops leading and trailing blanks and folds each run of spaces or tabs into one space: a
        // blank adds a space only when a non-blank character follows text already kept.
        for (char c : line.substr(colon + 1)) {
            if (c == ' ' || c == '\t') {
                blank = true;
                continue;
            }
            if (blank && !model.empty()) model += ' ';
            blank = false;
            model += c;
        }
        if (!model.empty()) return model;
    }
    return "unknown";
}

std::string modeTitle(BenchMode mode) {
    switch (mode) {
        case BenchMode::VhfDsc:
            return "VHF DSC";
        case BenchMode::HfDsc:
            return "MF/HF DSC";
        case BenchMode::Navtex:
            return "NAVTEX";
        case BenchMode::Dgps100:
            return "DGPS 100 bit/s";
        case BenchMode::Dgps200:
            return "DGPS 200 bit/s";
        case BenchMode::DgpsAuto:
            return "DGPS auto";
    }
    // Reached only for a value outside the six enumerators, which then gets modeName's short form.
    return modeName(mode);
}

std::string csvText(const Environment& env, const std::vector<ModeResult>& results) {
    // The header has 17 columns. Each mode then gets one in-process row, plus a whole-program row
    // when those figures exist, in the order of `results`.
    std::string out =
        "date_utc,cpu,compiler,build_type,flags,corpus_minutes,runs,mode,settings,measurement,"
        "x_real_time_median,x_real_time_min,x_real_time_max,cpu_seconds_median,audio_seconds,"
        "lines,transmissions\n";
    // Each row repeats the environment columns so that every row stands alone. Speeds are printed
    // to one decimal and CPU seconds to four, both from the medians of their vectors; a negative
    // line count leaves the lines field empty. For speeds 2490, 2500 and 2510 and CPU seconds of
    // 3600/2500, the row reads ...,2500.0,2490.0,2510.0,1.4400,...
    auto row = [&](const ModeResult& r, const char* what, const std::vector<double>& speeds,
                   const std::vector<double>& cpu, long long lines) {
        const Spread s = spreadOf(speeds);
        out += csvField(env.dateUtc) + ',' + csvField(env.cpu) + ',' + csvField(env.compiler) +
               ',' + csvField(env.buildType) + ',' + csvField(env.flags) + ',' +
               format("%g", env.corpusMinutes) + ',' + std::to_string(env.runs) + ',' +
               modeName(r.mode) + ',' + csvField(settingsText(r.settings, "", " ")) + ',' + what +
               ',' + format("%.1f", s.median) + ',' +
               format("%.1f", s.min) + ',' + format("%.1f", s.max) + ',' +
               format("%.4f", spreadOf(cpu).median) + ',' + format("%.1f", r.audioSeconds) + ',' +
               (lines < 0 ? std::string() : std::to_string(lines)) + ',' +
               std::to_string(r.transmissions) + '\n';
    };
    for (const ModeResult& r : results) {
        // The in-process count is a size_t; the cast only matches the lambda's signed parameter,
        // whose negative values are reserved for a program that gave no count.
        row(r, "in-process", r.inProcessSpeed, r.inProcessCpu, static_cast<long long>(r.lines));
        if (r.program) row(r, "whole-program", r.programSpeed, r.programCpu, r.programLines);
    }
    return out;
}

std::string docsSection(const Environment& env, const std::vector<ModeResult>& results) {
    std::string out;
    out += "Measured " + env.dateUtc + " on " + env.cpu + ", one thread; " + env.compiler + ", " +
           env.buildType + " build, flags `" + env.flags + "`.\n";
    out += "Corpus: " + format("%g", env.corpusMinutes) +
           " minutes of generated traffic per mode at 20 dB SNR (in 3 kHz); one warm-up run, "
           "then " +
           std::to_string(env.runs) + " timed run" + (env.runs == 1 ? "" : "s") +
           ". \"× real time\" is seconds of audio decoded per second of processor time.\n\n";
    // A six-column table with one row per result, in the order given.
    out +=
        "| Mode | Settings | × real time, in-process: median (min–max) | × real time, whole "
        "program: median | Lines / transmissions | 1000× goal |\n";
    out += "|---|---|---|---|---|---|\n";
    for (const ModeResult& r : results) {
        const Spread in = spreadOf(r.inProcessSpeed);
        // Stays all zero when there are no whole-program runs, and is read only when r.program is
        // set.
        const Spread prog = spreadOf(r.programSpeed);
        std::string lines = std::to_string(r.lines) + " / " + std::to_string(r.transmissions) +
                            " " + r.transmissionWord;
        // A whole-program count is shown only when the program ran, gave a count (not -1), and
        // that count differs from the in-process one, for example "40 / 40 calls (whole program:
        // 39 lines)".
        if (r.program && r.programLines >= 0 && r.programLines != static_cast<long long>(r.lines))
            lines += " (whole program: " + std::to_string(r.programLines) + " lines)";
        // The verdict rests on the in-process median alone, checked against kGoalRealTime (1000):
        // a median of 2500 is met and 800 is not. A whole-program median below the goal only
        // appends a note.
        std::string goal = in.median >= kGoalRealTime ? "met" : "not met";
        if (r.program && prog.median < kGoalRealTime) {
            goal += " (whole program: not met)";
        }
        out += "| " + modeTitle(r.mode) + " | " + settingsText(r.settings, "as it comes", ", ") +
               " | " + speed(in.median) + " (" + speed(in.min) + "–" +
               speed(in.max) + ") | " + (r.program ? speed(prog.median) : std::string("—")) +
               " | " + lines + " | " + goal + " |\n";
    }
    out += "\n";
    out +=
        "In-process: the assembled receiver fed from memory in blocks of 48000 samples, as the "
        "processing cycle feeds it; the time counted is the feeding alone. Whole program: "
        "`selvane --headless --playback` on the corpus written as a recording, its user and "
        "system time, start-up and the trailing silence of playback included. DGPS auto "
        "decodes the 100 bit/s corpus with both paths running. A NAVTEX message gives a line "
        "per line of text besides its header, and DGPS frames of types 3, 7 and 16 add lines "
        "of their own (type 7 one per beacon), so those modes show more lines than "
        "transmissions. The goal column judges the in-process median and notes a whole program "
        "that falls short. Rows with settings are the same corpus decoded with those settings "
        "(`--set` of the runner and of the program).\n";
    return out;
}

std::optional<std::string> replaceBetweenMarkers(const std::string& text, const std::string& begin,
                                                 const std::string& end, const std::string& body) {
    const auto b = text.find(begin);
    if (b == std::string::npos) return std::nullopt;
    // The begin marker's line is kept whole: the replacement starts after the first newline that
    // follows the marker, so a begin marker with no newline after it gives nullopt.
    const auto afterBegin = text.find('\n', b + begin.size());
    if (afterBegin == std::string::npos) return std::nullopt;
    // The end marker is searched for only after the begin line, so an end that appears only before
    // the begin gives nullopt.
    const auto e = text.find(end, afterBegin);
    if (e == std::string::npos) return std::nullopt;
    // The end marker keeps its own line and indentation.
    const auto endLine = text.rfind('\n', e);
    // Joins the text up to and including the begin line's newline, the body, and the text from the
    // start of the end marker's line. rfind always finds at least afterBegin, so an empty section
    // works. The result keeps both markers, so running it again with the same body returns the
    // same text.
    return text.substr(0, afterBegin + 1) + body + text.substr(endLine + 1);
}

}  // namespace selvane::bench
