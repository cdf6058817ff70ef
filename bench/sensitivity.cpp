// selvane-bench-sensitivity: decode-rate curves of every mode over the
// signal-to-noise ratio, with impairments, noise alone, the ideal
// hard-decision receiver beside them and, optionally, a peer decoder fed the
// very same audio.  Writes the CSV files, the benchmarks page section and the
// plots.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/sensitivity_report.h"

namespace fs = std::filesystem;
using namespace selvane::bench;

namespace {

// Printed after every message from fail, and on its own for -h or --help.
const char* const kUsage =
    "usage: selvane-bench-sensitivity [options]\n"
    "\n"
    "Sweeps the SNR for each mode and writes bench/results/sensitivity*.csv, the\n"
    "sensitivity section of docs/benchmarks.md and docs/bench/<mode>.png.\n"
    "\n"
    "  --modes LIST        vhf-dsc,hf-dsc,navtex,dgps-100,dgps-200 (default: all five)\n"
    "  --quick             20 transmissions per point, 1 dB steps, four impairments,\n"
    "                      a quarter hour of noise per mode\n"
    "  --count N           transmissions per point (default 200)\n"
    "  --coarse-count N    transmissions per point of the range-finding pass (20)\n"
    "  --step DB           SNR step (default 0.5)\n"
    "  --snr-list A,B,..   measure the clean curves at these SNRs only (no coarse pass)\n"
    "  --no-impairments    clean curves only\n"
    "  --no-fm             leave out the FM path of VHF DSC\n"
    "  --noise-hours H     hours of noise alone per mode (default 10)\n"
    "  --jobs N            worker threads (default: the processors there are)\n"
    "  --seed N            base seed (default 1)\n"
    "  --root DIR          source tree the outputs go into (default: this build's)\n"
    "  --out-dir DIR       folder of the CSV files (default ROOT/bench/results)\n"
    "  --no-docs           leave docs/benchmarks.md alone\n"
    "  --no-plots          make no plots\n"
    "  --plots-dir DIR     folder of the plots (default ROOT/docs/bench)\n"
    "  --check             exit with status 2 when a clean transmission at the highest\n"
    "                      SNR is lost or noise alone decodes anything\n"
    "  --peer CMD          also run CMD (through /bin/sh) on every point's audio\n"
    "  --peer-rate HZ      sample rate CMD reads (default 48000)\n"
    "  --peer-modes LIST   the modes CMD is run on (default: every mode measured)\n"
    "  --peer-format FMT   s16le (the only one)\n"
    "  --centre HZ         MF/HF DSC and NAVTEX sent around HZ (default 1700); the\n"
    "                      receivers get Subcarrier=HZ\n"
    "  --sense S           normal: B (0) on the lower tone; inverted: B on the higher\n"
    "                      tone, as upper-sideband audio has it (the receivers get\n"
    "                      HFinv=1)\n"
    "  --variants LIST     only these receivers (ids as in the CSV files: main,\n"
    "                      main-sd, alt, alt-fir, alt-sd, soft, soft-sd, default, sd)\n";

// Zero or negative count, coarseCount, step, noiseHours and jobs mean "not given". parse fills
// these in after reading every argument, so --quick changes the defaults wherever it appears on
// the line.
struct Options {
    std::vector<BenchMode> modes = {BenchMode::VhfDsc, BenchMode::HfDsc, BenchMode::Navtex,
                                    BenchMode::Dgps100, BenchMode::Dgps200};
    bool quick = false;
    std::size_t count = 0;
    std::size_t coarseCount = 0;
    double step = 0.0;
    std::vector<double> snrList;
    bool impairments = true;
    bool fm = true;
    double noiseHours = -1.0;
    unsigned jobs = 0;
    std::uint64_t seed = 1;
    fs::path root = SELVANE_BENCH_SOURCE_DIR;
    fs::path outDir;
    fs::path plotsDir;
    bool docs = true;
    bool plots = true;
    bool check = false;
    PeerOptions peer;
    selvane::siggen::ToneOptions tones;
    std::vector<std::string> variants;
    std::vector<BenchMode> peerModes;  // empty: all
};

// Used for every command-line error, and also when a --variants filter leaves a mode with no
// receiver; it always exits with status 1.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "selvane-bench-sensitivity: %s\n%s", message.c_str(), kUsage);
    std::exit(1);
}

// Empty items are dropped, so "a,,b" and "a,b," both give a and b, and an empty string gives no
// items.
std::vector<std::string> splitComma(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

// The whole text must parse: "12" gives 12, while "12x" or an empty string stops the program.
// Counts are read as doubles too and truncated by their callers' casts, so --count 2.7 gives 2.
double number(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') fail(option + ": not a number: " + text);
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument; an option that ends the command line without its value stops
        // the program.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--modes") {
            // --modes replaces the default list rather than adding to it, and a repeated name is
            // kept twice.
            o.modes.clear();
            for (const std::string& m : splitComma(value())) {
                BenchMode mode;
                if (!parseMode(m, mode)) fail("unknown mode " + m);
                o.modes.push_back(mode);
            }
        } else if (a == "--quick") {
            o.quick = true;
        } else if (a == "--count") {
            o.count = static_cast<std::size_t>(number(a, value()));
        } else if (a == "--coarse-count") {
            o.coarseCount = static_cast<std::size_t>(number(a, value()));
        } else if (a == "--step") {
            o.step = number(a, value());
        } else if (a == "--snr-list") {
            // --snr-list appends, so giving it more than once joins the lists.
            for (const std::string& s : splitComma(value())) o.snrList.push_back(number(a, s));
        } else if (a == "--no-impairments") {
            o.impairments = false;
        } else if (a == "--no-fm") {
            o.fm = false;
        } else if (a == "--noise-hours") {
            o.noiseHours = number(a, value());
        } else if (a == "--jobs") {
            o.jobs = static_cast<unsigned>(number(a, value()));
        } else if (a == "--seed") {
            o.seed = static_cast<std::uint64_t>(number(a, value()));
        } else if (a == "--root") {
            o.root = value();
        } else if (a == "--out-dir") {
            o.outDir = value();
        } else if (a == "--no-docs") {
            o.docs = false;
        } else if (a == "--plots-dir") {
            o.plotsDir = value();
        } else if (a == "--no-plots") {
            o.plots = false;
        } else if (a == "--check") {
            o.check = true;
        } else if (a == "--peer") {
            o.peer.command = value();
        } else if (a == "--peer-rate") {
            o.peer.rate = static_cast<int>(number(a, value()));
        } else if (a == "--centre") {
            o.tones.subcarrier = number(a, value());
            // The negated range test also refuses NaN, which strtod accepts from "nan".
            if (!(o.tones.subcarrier >= 400.0 && o.tones.subcarrier <= 2800.0))
                fail("--centre: between 400 and 2800 Hz");
        } else if (a == "--sense") {
            const std::string v = value();
            if (v != "normal" && v != "inverted") fail("--sense: normal or inverted");
            o.tones.inverted = v == "inverted";
        } else if (a == "--peer-modes") {
            for (const std::string& m : splitComma(value())) {
                BenchMode mode;
                if (!parseMode(m, mode)) fail("unknown mode " + m);
                o.peerModes.push_back(mode);
            }
        } else if (a == "--variants") {
            o.variants = splitComma(value());
        } else if (a == "--peer-format") {
            // The value is only checked; nothing stores it.
            if (value() != "s16le") fail("--peer-format: only s16le is supported");
        } else {
            fail("unknown option " + a);
        }
    }
    // For example, --quick alone gives 20 transmissions per point, 10 per coarse point, 1 dB steps
    // and a quarter hour of noise.
    if (o.count == 0) o.count = o.quick ? 20 : 200;
    if (o.coarseCount == 0) o.coarseCount = o.quick ? 10 : 20;
    // The coarse pass never uses more transmissions than the full one: --count 5 with no
    // --coarse-count gives 5 for both.
    o.coarseCount = std::min(o.coarseCount, o.count);
    if (o.step <= 0.0) o.step = o.quick ? 1.0 : 0.5;
    if (o.noiseHours < 0.0) o.noiseHours = o.quick ? 0.25 : 10.0;
    // hardware_concurrency may report 0, and the floor of one keeps at least one job.
    if (o.jobs == 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());
    if (o.outDir.empty()) o.outDir = o.root / "bench" / "results";
    if (o.plotsDir.empty()) o.plotsDir = o.root / "docs" / "bench";
    // The rate is checked whether or not a peer command was given.
    if (o.peer.rate < 8000 || o.peer.rate > 192000) fail("--peer-rate out of range");
    return o;
}

// Coarse range of each mode's curve (SNR in 3 kHz; CNR on the FM path).
std::pair<double, double> coarseRange(BenchMode mode, bool fm) {
    // The FM path is measured in CNR and gets its own window whatever the mode.
    if (fm) return {0.0, 24.0};
    switch (mode) {
        case BenchMode::VhfDsc:
            return {-6.0, 24.0};
        case BenchMode::Dgps200:
            return {-14.0, 16.0};
        default:
            return {-16.0, 14.0};
    }
}

// The range includes hi: the 1e-9 keeps rounding from losing the last step, so grid(-6, 24, 2)
// gives the 16 points -6, -4, ..., 24. Levels are rounded to 0.01 dB, so the same level reached by
// different sums compares equal as part of a PointKey. hi below lo gives an empty vector.
std::vector<double> grid(double lo, double hi, double step) {
    std::vector<double> out;
    const int n = static_cast<int>(std::floor((hi - lo) / step + 1e-9));
    for (int i = 0; i <= n; ++i) out.push_back(std::round((lo + i * step) * 100.0) / 100.0);
    return out;
}

// Runs the tasks on `jobs` threads, biggest first as given.
void runParallel(const std::vector<std::function<void()>>& tasks, unsigned jobs) {
    // Each worker claims the next index from the shared counter, so tasks start in list order and
    // none runs twice. The calling thread is one of the jobs, so jobs 1 runs everything inline.
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < tasks.size(); i = next++) tasks[i]();
    };
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(worker);
    worker();
    // Returns only after every task has finished; tasks must lock any results they share.
    for (auto& t : threads) t.join();
}

// Returns the text after the colon and one space of the first "model name" line; without
// /proc/cpuinfo or such a line, it returns a fixed fallback.
std::string cpuName() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(colon + 2);
        }
    return "unknown processor";
}

// The current date in UTC, written year-month-day.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// The two reference vectors are indexed [variant][transmission]. Entries are pushed in the order
// runPoint returns the receivers, which is the order of variants and receivers.
struct ModeData {
    BenchMode mode;
    std::vector<Variant> variants;
    Receivers receivers;  // the settings of each variant, tuned to the traffic
    Traffic full;
    Traffic coarse;
    // Per variant, per transmission.
    std::vector<std::vector<std::vector<std::string>>> fullReference;
    std::vector<std::vector<std::vector<std::string>>> coarseReference;
};

// One stretch of audio to render: a mode, the FM path or not, an
// impairment and a level, and the receivers (variant indexes) to feed it to.
struct PointKey {
    std::size_t mode;
    bool fm;
    std::size_t impairment;  // index into the run's impairment list, 0: clean
    double db;
    // Ordering by all four fields lets PointKey key a std::map, which both gathers the receivers
    // that share a stretch and fixes the order in which tasks are built.
    bool operator<(const PointKey& o) const {
        return std::tie(mode, fm, impairment, db) < std::tie(o.mode, o.fm, o.impairment, o.db);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // A write to a closed pipe, such as one to a peer command that has exited, then fails with an
    // error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    const Options opt = parse(argc, argv);
    const auto wall0 = std::chrono::steady_clock::now();
    // Guards done, cpuTotal, problems and every result vector that tasks append to.
    std::mutex mu;
    std::size_t done = 0;
    std::size_t planned = 0;
    double cpuTotal = 0.0;
    // planned grows pass by pass, so the total shown counts only the tasks known so far. The last
    // figure is audio seconds per CPU second, or 0 when no CPU time was measured.
    auto progress = [&](const std::string& what, double audio, double cpu) {
        std::lock_guard<std::mutex> lock(mu);
        ++done;
        cpuTotal += cpu;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        std::fprintf(stderr, "[%zu/%zu %5.0f s] %s (%.0f s audio, %.1f s cpu, %.0fx)\n", done,
                     planned, wall, what.c_str(), audio, cpu, cpu > 0 ? audio / cpu : 0.0);
    };
    const PeerOptions* peer = opt.peer.command.empty() ? nullptr : &opt.peer;
    // The peer decodes the modes it is named for.
    auto peerFor = [&](BenchMode mode) -> const PeerOptions* {
        if (!peer) return nullptr;
        // An empty --peer-modes list means every measured mode.
        if (!opt.peerModes.empty() &&
            std::find(opt.peerModes.begin(), opt.peerModes.end(), mode) == opt.peerModes.end())
            return nullptr;
        return peer;
    };

    // Content of every mode, its receivers and what each makes of it without
    // noise.
    std::vector<ModeData> modes;
    for (std::size_t m = 0; m < opt.modes.size(); ++m) {
        // Each mode's seed depends on its position in --modes: base seed 1 gives 1000 for the
        // first listed mode and 1001 for the second.
        const std::uint64_t seed = opt.seed * 1000 + m;
        const BenchMode mode = opt.modes[m];
        // The full and coarse traffic come from the same seed and tones and differ only in their
        // transmission counts.
        ModeData d{mode,
                   {},
                   {},
                   makeTraffic(mode, opt.count, seed, opt.tones),
                   makeTraffic(mode, opt.coarseCount, seed, opt.tones),
                   {},
                   {}};
        for (const Variant& v : variantsFor(mode)) {
            if (!opt.variants.empty() &&
                std::find(opt.variants.begin(), opt.variants.end(), v.id) == opt.variants.end())
                continue;
            d.variants.push_back(v);
            // Each receiver's settings are the tone settings followed by the variant's own.
            // receivers stays index-aligned with variants, which later code relies on when it
            // indexes both by v.
            std::vector<std::string> settings = toneSettings(mode, opt.tones);
            settings.insert(settings.end(), v.settings.begin(), v.settings.end());
            d.receivers.push_back(settings);
        }
        if (d.variants.empty()) fail(std::string("--variants leaves no receiver for ") + modeName(mode));
        modes.push_back(std::move(d));
    }
    // Index 0 is always the first entry of allImpairments and serves as the clean case. Element 0
    // of the quick or full list is skipped when the rest are appended, so the clean case appears
    // once.
    std::vector<Impairment> impairments = {allImpairments().front()};
    if (opt.impairments) {
        const std::vector<Impairment> more = opt.quick ? quickImpairments() : allImpairments();
        impairments.insert(impairments.end(), more.begin() + 1, more.end());
    }
    const Impairment& clean = impairments.front();
    std::vector<std::string> problems;
    {
        // Runs each mode's full and coarse traffic once through a default Channel and keeps what
        // every receiver decodes per transmission. Later points are scored against these, so each
        // receiver is compared with its own output on the clean channel.
        std::vector<std::function<void()>> tasks;
        for (ModeData& d : modes) {
            for (bool full : {true, false}) {
                // d refers into modes, which is not resized after this point, so the reference
                // stays valid while the tasks run.
                tasks.push_back([&, full] {
                    const Traffic& t = full ? d.full : d.coarse;
                    std::vector<PointLines> got = runPoint(t, clean, Channel{}, d.receivers, nullptr);
                    std::size_t count = 0;
                    double audio = 0.0;
                    double cpu = 0.0;
                    // Each task writes only its own mode's reference vector, so that needs no
                    // lock; problems is shared and is appended under mu.
                    auto& into = full ? d.fullReference : d.coarseReference;
                    for (std::size_t v = 0; v < got.size(); ++v) {
                        const std::vector<std::string> p = checkReference(t, got[v].slots);
                        count += p.size();
                        {
                            std::lock_guard<std::mutex> lock(mu);
                            for (const std::string& s : p)
                                problems.push_back(std::string(modeName(d.mode)) + " (" +
                                                   d.variants[v].id + ") " + s);
                        }
                        // audio is overwritten rather than summed, since every receiver heard the
                        // same stretch; CPU time is summed over the receivers.
                        audio = got[v].audioSeconds;
                        cpu += got[v].cpuSeconds;
                        into.push_back(std::move(got[v].slots));
                    }
                    progress(std::string(modeName(d.mode)) + " clean reference" +
                                 (full ? "" : " (coarse)") + ": " + std::to_string(count) +
                                 " problems",
                             audio, cpu);
                });
            }
        }
        planned += tasks.size();
        runParallel(tasks, opt.jobs);
    }
    for (const std::string& p : problems) std::fprintf(stderr, "reference: %s\n", p.c_str());

    // Curves: one per mode, path, impairment and receiver.
    std::vector<CurveId> curves;
    // Maps (mode index, FM path, impairment index, variant index) to the curve's index in curves.
    std::map<std::tuple<std::size_t, bool, std::size_t, std::size_t>, std::size_t> curveOf;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        for (bool fm : {false, true}) {
            // The FM path exists only for VHF DSC, only without --no-fm, and then only with the
            // clean impairment.
            if (fm && !(opt.fm && modes[m].mode == BenchMode::VhfDsc)) continue;
            for (std::size_t i = 0; i < (fm ? 1 : impairments.size()); ++i)
                for (std::size_t v = 0; v < modes[m].variants.size(); ++v) {
                    // Variants not marked impaired get only their clean curve.
                    if (i > 0 && !modes[m].variants[v].impaired) continue;
                    curveOf[{m, fm, i, v}] = curves.size();
                    curves.push_back({modes[m].mode, fm, impairments[i], modes[m].variants[v]});
                }
        }
    }
    std::vector<PointRecord> points;
    // The seed does not include the level or the variant, so every level of a curve starts from
    // the same noise seed. For example, base seed 1, mode 0, clean, not FM gives 100003 + 17 =
    // 100020.
    auto channelSeed = [&](const PointKey& k) {
        // The same noise for every receiver of a stretch.
        return opt.seed * 100003 + static_cast<std::uint64_t>(k.mode) * 7919 +
               static_cast<std::uint64_t>(k.impairment) * 104729 + (k.fm ? 17 : 0) + 17;
    };
    // Returns, without running it, a task that calls runPoint once for the listed variants and
    // appends one PointRecord per variant to into under the lock. into and the other outer state
    // are captured by reference and must outlive the run.
    auto pointTask = [&](const PointKey& key, std::vector<std::size_t> variants, bool full,
                         std::vector<PointRecord>& into) {
        return [&, key, variants, full] {
            const ModeData& d = modes[key.mode];
            const Traffic& t = full ? d.full : d.coarse;
            const Impairment& imp = impairments[key.impairment];
            const Channel ch{key.fm ? Channel::Kind::Fm : Channel::Kind::ReceiverNoise, key.db,
                             channelSeed(key)};
            Receivers receivers;
            for (std::size_t v : variants) receivers.push_back(d.receivers[v]);
            // The peer runs only on full, clean, non-FM stretches; coarse passes, probes and
            // impairments never run it.
            const bool withPeer = full && key.impairment == 0 && !key.fm;
            const std::vector<PointLines> got =
                runPoint(t, imp, ch, receivers, withPeer ? peerFor(d.mode) : nullptr);
            std::string summary;
            double cpu = 0.0;
            for (std::size_t r = 0; r < variants.size(); ++r) {
                const std::size_t v = variants[r];
                PointRecord rec;
                rec.curve = curveOf.at({key.mode, key.fm, key.impairment, v});
                rec.db = key.db;
                rec.transmissions = t.units;
                // Scored against the reference for the same traffic size, indexed by the variant's
                // position in its mode (v), not by its position r in this stretch.
                rec.score = score(t, (full ? d.fullReference : d.coarseReference)[v], got[r]);
                rec.audioSeconds = got[r].audioSeconds;
                rec.cpuSeconds = got[r].cpuSeconds;
                cpu += got[r].cpuSeconds;
                char part[96];
                std::snprintf(part, sizeof part, " %s %.0f%%", d.variants[v].id.c_str(),
                              100.0 * rec.score.share);
                summary += part;
                // The peer's share is printed once per stretch, next to the first receiver, and
                // only when that record counts any peer units.
                if (r == 0 && rec.score.peerTotal > 0) {
                    std::snprintf(part, sizeof part, " peer %.0f%%",
                                  100.0 * static_cast<double>(rec.score.peerFound) /
                                      static_cast<double>(rec.score.peerTotal));
                    summary += part;
                }
                std::lock_guard<std::mutex> lock(mu);
                into.push_back(rec);
            }
            char what[160];
            std::snprintf(what, sizeof what, "%s%s %s %s %+.1f dB%s:", modeName(d.mode),
                          key.fm ? " FM" : "", imp.id.c_str(), key.fm ? "CNR" : "SNR", key.db,
                          full ? "" : " coarse");
            progress(what + summary, got.front().audioSeconds, cpu);
        };
    };
    auto allVariants = [&](std::size_t m) {
        std::vector<std::size_t> v(modes[m].variants.size());
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = i;
        return v;
    };

    // Where each receiver's clean curve moves from nothing to everything: a
    // coarse pass, unless the SNRs are given.
    std::map<std::size_t, std::pair<double, double>> range;  // by clean curve
    // The coarse pass measures every variant of a mode together on the coarse traffic, clean only,
    // in 2 dB steps over coarseRange.
    if (opt.snrList.empty()) {
        std::vector<PointRecord> coarse;
        std::vector<std::function<void()>> tasks;
        for (std::size_t m = 0; m < modes.size(); ++m)
            for (bool fm : {false, true}) {
                if (fm && !(opt.fm && modes[m].mode == BenchMode::VhfDsc)) continue;
                const auto [lo, hi] = coarseRange(modes[m].mode, fm);
                for (double db : grid(lo, hi, 2.0))
                    tasks.push_back(pointTask({m, fm, 0, db}, allVariants(m), false, coarse));
            }
        planned += tasks.size();
        runParallel(tasks, opt.jobs);
        // For each clean curve, hi walks down from the top coarse point while the point below it
        // reaches 99 %, and lo is the last point under hi at 5 % or less. Shares 0, 0.02, 0.4,
        // 0.995, 1 at -6, -4, -2, 0, 2 dB give hi 0 dB and lo -4 dB.
        for (const auto& [key, curve] : curveOf) {
            if (std::get<2>(key) != 0) continue;
            std::vector<PointRecord> pts;
            for (const PointRecord& p : coarse)
                if (p.curve == curve) pts.push_back(p);
            std::sort(pts.begin(), pts.end(),
                      [](const PointRecord& a, const PointRecord& b) { return a.db < b.db; });
            std::size_t hiIdx = pts.size() - 1;
            while (hiIdx > 0 && pts[hiIdx - 1].score.share >= 0.99) --hiIdx;
            std::size_t loIdx = 0;
            for (std::size_t i = 0; i < hiIdx; ++i)
                if (pts[i].score.share <= 0.05) loIdx = i;
            double lo = pts[loIdx].db;
            double hi = pts[hiIdx].db;
            // This happens only when hi is the lowest coarse point, as for a curve already at 99 %
            // from its first point; lo is then set 4 dB below it.
            if (loIdx == hiIdx) lo = hi - 4.0;
            // DGPS: headers come through first; whole bodies and a word error
            // rate of 1e-3 need a few dB more than all the frames do.
            const BenchMode mode = curves[curve].mode;
            if (mode == BenchMode::Dgps100 || mode == BenchMode::Dgps200) hi += 3.0;
            range[curve] = {lo, hi};
            std::fprintf(stderr, "%s%s (%s): fine range %+.1f .. %+.1f dB\n",
                         modeName(curves[curve].mode), curves[curve].fm ? " FM" : "",
                         curves[curve].variant.id.c_str(), lo, hi);
        }
    }

    // Impairment curves, each probed once above its receiver's clean
    // transition first.
    std::map<std::size_t, bool> hopeless;
    // Each impaired curve is probed once, with coarse traffic, 2 dB above the top of its
    // receiver's clean range. A curve below 5 % there is marked hopeless, keeps the probe as its
    // only point and is not swept. Variants that need the same mode, impairment and level share
    // one stretch through plan.
    if (opt.snrList.empty() && impairments.size() > 1) {
        std::vector<PointRecord> probes;
        std::map<PointKey, std::vector<std::size_t>> plan;
        for (const auto& [key, curve] : curveOf) {
            const auto [m, fm, i, v] = key;
            if (i == 0 || fm) continue;
            const double top = range[curveOf.at({m, false, 0, v})].second + 2.0;
            plan[{m, false, i, top}].push_back(v);
        }
        std::vector<std::function<void()>> tasks;
        for (const auto& [key, variants] : plan)
            tasks.push_back(pointTask(key, variants, false, probes));
        planned += tasks.size();
        runParallel(tasks, opt.jobs);
        // Probe points of curves that are not hopeless are dropped; their sweeps measure them
        // again.
        for (const PointRecord& p : probes)
            if (p.score.share < 0.05) {
                hopeless[p.curve] = true;
                points.push_back(p);  // its only point: shown as not reached
            }
    }

    // The measured curves and the noise runs.
    std::vector<NoiseRecord> noise;
    {
        std::map<PointKey, std::vector<std::size_t>> plan;
        double audio = 0.0;
        for (const auto& [key, curve] : curveOf) {
            if (hopeless.count(curve)) continue;
            const auto [m, fm, i, v] = key;
            std::vector<double> dbs;
            // With --snr-list, every curve, impaired or FM included, is measured at exactly those
            // levels, and range is not used.
            if (!opt.snrList.empty()) {
                dbs = opt.snrList;
            } else if (i == 0) {
                const auto [lo, hi] = range[curve];
                dbs = grid(lo, hi, opt.step);
            } else {
                // An impairment moves the curve up, if anything: from just
                // above where the clean curve starts to 2 dB past its top.
                const auto [lo, hi] = range[curveOf.at({m, false, 0, v})];
                // With a clean range of -4 .. 0 dB and 0.5 dB steps, each impairment gives -3,
                // -2.5, ..., 2. The min keeps the start at or below hi when the clean range is
                // narrower than 1 dB.
                dbs = grid(std::min(lo + 1.0, hi), hi + 2.0, opt.step);
            }
            // Receivers that need the same stretch are gathered under one key, so their audio is
            // made once for all of them.
            for (double db : dbs) plan[{m, fm, i, db}].push_back(v);
        }
        // With a peer, it decodes every clean stretch of the modes it is
        // measured on, so all the receivers' clean points share one grid.
        if (peer) {
            // For each peer mode, this fills every level between the lowest and highest clean
            // level already planned, at the fine step. operator[] adds a key with no receivers
            // where none was planned, so the peer still gets that stretch.
            std::map<std::size_t, std::vector<double>> cleanDbs;
            for (const auto& [key, variants] : plan)
                if (key.impairment == 0 && !key.fm && peerFor(modes[key.mode].mode))
                    cleanDbs[key.mode].push_back(key.db);
            for (auto& [m, dbs] : cleanDbs) {
                const double lo = *std::min_element(dbs.begin(), dbs.end());
                const double hi = *std::max_element(dbs.begin(), dbs.end());
                for (double db : grid(lo, hi, opt.step)) plan[{m, false, 0, db}];
            }
        }
        std::vector<std::function<void()>> tasks;
        for (const auto& [key, variants] : plan) {
            tasks.push_back(pointTask(key, variants, true, points));
            // The audio total adds the full traffic's duration with the stretch's impairment, once
            // per planned stretch.
            audio += place(modes[key.mode].full, impairments[key.impairment]).duration;
        }
        std::fprintf(stderr,
                     "measuring %zu stretches, %.1f hours of audio, and %.2f hours of noise "
                     "per mode\n",
                     tasks.size(), audio / 3600.0, opt.noiseHours);
        planned += tasks.size();
        // The noise runs are long: they go first.
        std::vector<std::function<void()>> noiseTasks;
        for (std::size_t m = 0; m < modes.size(); ++m) {
            // Noise is split into ceil(hours) equal chunks, at least one. 10 hours gives ten runs
            // of 3600 s, 2.5 hours three of 3000 s, and 0.25 hours one of 900 s. With 0 hours, the
            // loop condition keeps any chunk from being made.
            const int chunks = std::max(1, static_cast<int>(std::ceil(opt.noiseHours)));
            for (int c = 0; c < chunks && opt.noiseHours > 0.0; ++c) {
                const double seconds = opt.noiseHours * 3600.0 / chunks;
                ++planned;
                noiseTasks.push_back([&, m, c, seconds] {
                    const BenchMode mode = modes[m].mode;
                    const std::vector<NoiseLines> got =
                        runNoise(mode, seconds,
                                 opt.seed * 7777 + m * 1000 + static_cast<std::uint64_t>(c),
                                 modes[m].receivers, peerFor(mode));
                    double cpu = 0.0;
                    std::size_t lines = 0;
                    for (std::size_t v = 0; v < got.size(); ++v) {
                        NoiseRecord r;
                        r.mode = mode;
                        r.variant = modes[m].variants[v].id;
                        r.seconds = got[v].audioSeconds;
                        r.lines = got[v].lines.size();
                        r.units = falseUnits(mode, got[v].lines);
                        // Peer results are kept only on the first variant's record, so each
                        // chunk's peer run is counted once.
                        r.peer = got[v].peer && v == 0;
                        r.peerLines = v == 0 ? got[v].peerLines : 0;
                        cpu += got[v].cpuSeconds;
                        lines += r.lines;
                        for (const std::string& l : got[v].lines)
                            std::fprintf(stderr, "  noise line (%s, %s): %s\n", modeName(mode),
                                         r.variant.c_str(), l.c_str());
                        std::lock_guard<std::mutex> lock(mu);
                        noise.push_back(r);
                    }
                    progress(std::string(modeName(mode)) +
                                 " noise alone: " + std::to_string(lines) + " lines",
                             got.front().audioSeconds, cpu);
                });
            }
        }
        tasks.insert(tasks.begin(), noiseTasks.begin(), noiseTasks.end());
        runParallel(tasks, opt.jobs);

        // Results.
        const std::vector<SummaryRow> rows = summarize(curves, points);
        // The CSV files are written before the plots and the docs page, so they stay on disk even
        // when the page update below fails.
        fs::create_directories(opt.outDir);
        writePointsCsv(opt.outDir / "sensitivity.csv", curves, points);
        writeSummaryCsv(opt.outDir / "sensitivity-summary.csv", curves, rows);
        writeNoiseCsv(opt.outDir / "sensitivity-noise.csv", noise);

        std::vector<std::string> plots;
        if (opt.plots) {
            // Plot working files go to a per-process temporary folder, which is removed afterwards
            // with errors ignored. The section refers to plots only when at least one was made.
            const fs::path work =
                fs::temp_directory_path() / ("selvane-sensitivity-" + std::to_string(::getpid()));
            plots = writePlots(opt.root / "bench" / "plots" / "sensitivity.gp", opt.plotsDir, work,
                               curves, points);
            std::error_code ec;
            fs::remove_all(work, ec);
        }
        RunInfo info;
        info.date = today();
        info.cpu = cpuName();
        info.compiler = SELVANE_BENCH_COMPILER;
        info.buildType = SELVANE_BENCH_BUILD_TYPE;
        info.flags = SELVANE_BENCH_FLAGS;
        info.count = opt.count;
        info.step = opt.step;
        info.quick = opt.quick;
        info.seed = opt.seed;
        info.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        info.cpuSeconds = cpuTotal;
        info.peerCommand = opt.peer.command;
        info.peerRate = opt.peer.rate;
        info.referenceProblems = problems;
        info.modes = opt.modes;
        info.tones = opt.tones;
        const std::string section =
            docsSection(info, curves, points, rows, noise, opt.plots && !plots.empty());
        // The whole page is read, the section between its markers is replaced, and the page is
        // written back. Missing markers end the run with status 1, after the CSV files and plots
        // are already written.
        if (opt.docs) {
            const fs::path page = opt.root / "docs" / "benchmarks.md";
            std::ifstream in(page);
            std::stringstream ss;
            ss << in.rdbuf();
            std::string text = ss.str();
            if (!replaceSection(text, section)) {
                std::fprintf(stderr, "sensitivity markers missing in docs/benchmarks.md\n");
                return 1;
            }
            std::ofstream(page) << text;
        }
        // The section always goes to standard output, --no-docs or not.
        std::fputs(section.c_str(), stdout);

        if (opt.check) {
            // Any reference problem, a clean curve that is imperfect at its highest measured
            // level, or any false decode in noise gives status 2. When there are none, the run
            // falls through to status 0.
            bool ok = problems.empty();
            for (const auto& [key, curve] : curveOf) {
                if (std::get<2>(key) != 0) continue;
                const PointRecord* top = nullptr;
                for (const PointRecord& p : points)
                    if (p.curve == curve && (!top || p.db > top->db)) top = &p;
                // A clean curve with no measured points is passed over.
                if (!top) continue;
                // Perfect means every unit decoded and no wrong lines; a NaN error rate is
                // accepted as well as zero.
                const bool perfect =
                    top->score.decoded == top->score.units && top->score.wrongLines == 0 &&
                    (std::isnan(top->score.errorRate) || top->score.errorRate == 0.0);
                if (!perfect) {
                    std::fprintf(stderr,
                                 "check: %s (%s) at %+.1f dB: %zu of %zu, %zu wrong lines\n",
                                 modeName(curves[curve].mode), curves[curve].variant.id.c_str(),
                                 top->db, top->score.decoded,
                                 top->score.units, top->score.wrongLines);
                    ok = false;
                }
            }
            for (const NoiseRecord& n : noise)
                if (n.units > 0) {
                    std::fprintf(stderr, "check: %s (%s): %zu false decodes in noise\n",
                                 modeName(n.mode), n.variant.c_str(), n.units);
                    ok = false;
                }
            if (!ok) return 2;
        }
    }
    return 0;
}
