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
#include <vector>

#include "bench/sensitivity_report.h"

namespace fs = std::filesystem;
using namespace selvane::bench;

namespace {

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
    "  --peer-format FMT   s16le (the only one)\n";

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
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "selvane-bench-sensitivity: %s\n%s", message.c_str(), kUsage);
    std::exit(1);
}

std::vector<std::string> splitComma(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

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
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--modes") {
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
        } else if (a == "--peer-format") {
            if (value() != "s16le") fail("--peer-format: only s16le is supported");
        } else {
            fail("unknown option " + a);
        }
    }
    if (o.count == 0) o.count = o.quick ? 20 : 200;
    if (o.coarseCount == 0) o.coarseCount = o.quick ? 10 : 20;
    o.coarseCount = std::min(o.coarseCount, o.count);
    if (o.step <= 0.0) o.step = o.quick ? 1.0 : 0.5;
    if (o.noiseHours < 0.0) o.noiseHours = o.quick ? 0.25 : 10.0;
    if (o.jobs == 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());
    if (o.outDir.empty()) o.outDir = o.root / "bench" / "results";
    if (o.plotsDir.empty()) o.plotsDir = o.root / "docs" / "bench";
    if (o.peer.rate < 8000 || o.peer.rate > 192000) fail("--peer-rate out of range");
    return o;
}

// Coarse range of each mode's curve (SNR in 3 kHz; CNR on the FM path).
std::pair<double, double> coarseRange(BenchMode mode, bool fm) {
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

std::vector<double> grid(double lo, double hi, double step) {
    std::vector<double> out;
    const int n = static_cast<int>(std::floor((hi - lo) / step + 1e-9));
    for (int i = 0; i <= n; ++i) out.push_back(std::round((lo + i * step) * 100.0) / 100.0);
    return out;
}

// Runs the tasks on `jobs` threads, biggest first as given.
void runParallel(const std::vector<std::function<void()>>& tasks, unsigned jobs) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < tasks.size(); i = next++) tasks[i]();
    };
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
}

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

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

struct ModeData {
    BenchMode mode;
    Traffic full;
    Traffic coarse;
    std::vector<std::vector<std::string>> fullReference;
    std::vector<std::vector<std::string>> coarseReference;
};

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const Options opt = parse(argc, argv);
    const auto wall0 = std::chrono::steady_clock::now();
    std::mutex mu;
    std::size_t done = 0;
    std::size_t planned = 0;
    double cpuTotal = 0.0;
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

    // Content of every mode and what the receiver makes of it without noise.
    std::vector<ModeData> modes;
    for (std::size_t m = 0; m < opt.modes.size(); ++m) {
        const std::uint64_t seed = opt.seed * 1000 + m;
        modes.push_back({opt.modes[m],
                         makeTraffic(opt.modes[m], opt.count, seed),
                         makeTraffic(opt.modes[m], opt.coarseCount, seed),
                         {},
                         {}});
    }
    const Impairment clean = allImpairments().front();
    std::vector<std::string> problems;
    {
        std::vector<std::function<void()>> tasks;
        for (ModeData& d : modes) {
            for (bool full : {true, false}) {
                tasks.push_back([&, full] {
                    const Traffic& t = full ? d.full : d.coarse;
                    PointLines got = runPoint(t, clean, Channel{}, nullptr);
                    std::vector<std::string> p = checkReference(t, got.slots);
                    {
                        std::lock_guard<std::mutex> lock(mu);
                        for (const std::string& s : p)
                            problems.push_back(std::string(modeName(d.mode)) + " " + s);
                    }
                    (full ? d.fullReference : d.coarseReference) = std::move(got.slots);
                    progress(std::string(modeName(d.mode)) + " clean reference" +
                                 (full ? "" : " (coarse)") + ": " + std::to_string(p.size()) +
                                 " problems",
                             got.audioSeconds, got.cpuSeconds);
                });
            }
        }
        planned += tasks.size();
        runParallel(tasks, opt.jobs);
    }
    for (const std::string& p : problems) std::fprintf(stderr, "reference: %s\n", p.c_str());

    // Curves: clean (and FM) per mode, then impairments.
    std::vector<CurveId> curves;
    std::vector<Impairment> impairments;
    if (opt.impairments) {
        impairments = opt.quick ? quickImpairments() : allImpairments();
        impairments.erase(impairments.begin());
    }
    std::map<std::pair<std::size_t, bool>, std::size_t> cleanCurve;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        cleanCurve[{m, false}] = curves.size();
        curves.push_back({modes[m].mode, false, clean});
        if (opt.fm && modes[m].mode == BenchMode::VhfDsc) {
            cleanCurve[{m, true}] = curves.size();
            curves.push_back({modes[m].mode, true, clean});
        }
    }
    std::vector<PointRecord> points;
    auto curveSeed = [&](std::size_t curve) {
        return opt.seed * 100003 + static_cast<std::uint64_t>(curve) * 7919 + 17;
    };
    auto pointTask = [&](std::size_t m, std::size_t curve, double db, bool full,
                         std::vector<PointRecord>& into) {
        return [&, m, curve, db, full] {
            const ModeData& d = modes[m];
            const CurveId& c = curves[curve];
            const Traffic& t = full ? d.full : d.coarse;
            const Channel ch{c.fm ? Channel::Kind::Fm : Channel::Kind::ReceiverNoise, db,
                             curveSeed(curve)};
            const PointLines got = runPoint(t, c.impairment, ch, full ? peer : nullptr);
            PointRecord r;
            r.curve = curve;
            r.db = db;
            r.transmissions = t.units;
            r.score = score(t, full ? d.fullReference : d.coarseReference, got);
            r.audioSeconds = got.audioSeconds;
            r.cpuSeconds = got.cpuSeconds;
            char what[200];
            std::snprintf(what, sizeof what, "%s%s %s %s %+.1f dB: %zu/%zu (%.1f %%)%s",
                          modeName(c.mode), c.fm ? " FM" : "", c.impairment.id.c_str(),
                          c.fm ? "CNR" : "SNR", db, r.score.decoded, r.score.units,
                          100.0 * r.score.share, full ? "" : " coarse");
            {
                std::lock_guard<std::mutex> lock(mu);
                into.push_back(r);
            }
            progress(what, got.audioSeconds, got.cpuSeconds);
        };
    };

    // Where each clean curve moves from nothing to everything: a coarse pass,
    // unless the SNRs are given.
    std::map<std::size_t, std::pair<double, double>> range;  // by clean curve
    if (opt.snrList.empty()) {
        std::vector<PointRecord> coarse;
        std::vector<std::function<void()>> tasks;
        for (const auto& [key, curve] : cleanCurve) {
            const auto [lo, hi] = coarseRange(modes[key.first].mode, key.second);
            for (double db : grid(lo, hi, 2.0))
                tasks.push_back(pointTask(key.first, curve, db, false, coarse));
        }
        planned += tasks.size();
        runParallel(tasks, opt.jobs);
        for (const auto& [key, curve] : cleanCurve) {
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
            if (loIdx == hiIdx) lo = hi - 4.0;
            // DGPS: headers come through first; whole bodies and a word error
            // rate of 1e-3 need a few dB more than all the frames do.
            const BenchMode mode = modes[key.first].mode;
            if (mode == BenchMode::Dgps100 || mode == BenchMode::Dgps200) hi += 3.0;
            range[curve] = {lo, hi};
            std::fprintf(stderr, "%s%s: fine range %+.1f .. %+.1f dB\n",
                         modeName(curves[curve].mode), curves[curve].fm ? " FM" : "", lo, hi);
        }
    }

    // Impairment curves, each probed once above the clean transition first.
    std::vector<std::size_t> impairmentCurves;
    for (std::size_t m = 0; m < modes.size(); ++m)
        for (const Impairment& imp : impairments) {
            impairmentCurves.push_back(curves.size());
            curves.push_back({modes[m].mode, false, imp});
        }
    auto modeIndex = [&](BenchMode mode) {
        for (std::size_t m = 0; m < modes.size(); ++m)
            if (modes[m].mode == mode) return m;
        return std::size_t{0};
    };
    std::map<std::size_t, bool> hopeless;
    if (opt.snrList.empty() && !impairmentCurves.empty()) {
        std::vector<PointRecord> probes;
        std::vector<std::function<void()>> tasks;
        for (std::size_t curve : impairmentCurves) {
            const std::size_t m = modeIndex(curves[curve].mode);
            const double top = range[cleanCurve[{m, false}]].second + 2.0;
            tasks.push_back(pointTask(m, curve, top, false, probes));
        }
        planned += tasks.size();
        runParallel(tasks, opt.jobs);
        for (const PointRecord& p : probes)
            if (p.score.share < 0.05) {
                hopeless[p.curve] = true;
                points.push_back(p);  // its only point: shown as not reached
            }
    }

    // The measured curves and the noise runs.
    std::vector<NoiseRecord> noise;
    {
        std::vector<std::function<void()>> tasks;
        double audio = 0.0;
        for (std::size_t curve = 0; curve < curves.size(); ++curve) {
            if (hopeless.count(curve)) continue;
            const std::size_t m = modeIndex(curves[curve].mode);
            std::vector<double> dbs;
            if (!opt.snrList.empty()) {
                dbs = opt.snrList;
            } else if (curves[curve].impairment.id == "clean") {
                const auto [lo, hi] = range[curve];
                dbs = grid(lo, hi, opt.step);
            } else {
                // An impairment moves the curve up, if anything: from just
                // above where the clean curve starts to 2 dB past its top.
                const auto [lo, hi] = range[cleanCurve[{m, false}]];
                dbs = grid(std::min(lo + 1.0, hi), hi + 2.0, opt.step);
            }
            const double perPoint = place(modes[m].full, curves[curve].impairment).duration;
            for (double db : dbs) {
                tasks.push_back(pointTask(m, curve, db, true, points));
                audio += perPoint;
            }
        }
        std::fprintf(stderr,
                     "measuring %zu points, %.1f hours of audio, and %.2f hours of noise "
                     "per mode\n",
                     tasks.size(), audio / 3600.0, opt.noiseHours);
        planned += tasks.size();
        // The noise runs are long: they go first.
        std::vector<std::function<void()>> noiseTasks;
        for (std::size_t m = 0; m < modes.size(); ++m) {
            const int chunks = std::max(1, static_cast<int>(std::ceil(opt.noiseHours)));
            for (int c = 0; c < chunks && opt.noiseHours > 0.0; ++c) {
                const double seconds = opt.noiseHours * 3600.0 / chunks;
                ++planned;
                noiseTasks.push_back([&, m, c, seconds] {
                    const BenchMode mode = modes[m].mode;
                    const NoiseLines got =
                        runNoise(mode, seconds,
                                 opt.seed * 7777 + m * 1000 + static_cast<std::uint64_t>(c), peer);
                    NoiseRecord r;
                    r.mode = mode;
                    r.seconds = got.audioSeconds;
                    r.lines = got.lines.size();
                    r.units = falseUnits(mode, got.lines);
                    r.peer = got.peer;
                    r.peerLines = got.peerLines;
                    for (const std::string& l : got.lines)
                        std::fprintf(stderr, "  noise line (%s): %s\n", modeName(mode), l.c_str());
                    {
                        std::lock_guard<std::mutex> lock(mu);
                        noise.push_back(r);
                    }
                    progress(std::string(modeName(mode)) +
                                 " noise alone: " + std::to_string(r.lines) + " lines",
                             got.audioSeconds, got.cpuSeconds);
                });
            }
        }
        tasks.insert(tasks.begin(), noiseTasks.begin(), noiseTasks.end());
        runParallel(tasks, opt.jobs);

        // Results.
        const std::vector<SummaryRow> rows = summarize(curves, points);
        fs::create_directories(opt.outDir);
        writePointsCsv(opt.outDir / "sensitivity.csv", curves, points);
        writeSummaryCsv(opt.outDir / "sensitivity-summary.csv", curves, rows);
        writeNoiseCsv(opt.outDir / "sensitivity-noise.csv", noise);

        std::vector<std::string> plots;
        if (opt.plots) {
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
        const std::string section =
            docsSection(info, curves, points, rows, noise, opt.plots && !plots.empty());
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
        std::fputs(section.c_str(), stdout);

        if (opt.check) {
            bool ok = problems.empty();
            for (const auto& [key, curve] : cleanCurve) {
                const PointRecord* top = nullptr;
                for (const PointRecord& p : points)
                    if (p.curve == curve && (!top || p.db > top->db)) top = &p;
                if (!top) continue;
                const bool perfect =
                    top->score.decoded == top->score.units && top->score.wrongLines == 0 &&
                    (std::isnan(top->score.errorRate) || top->score.errorRate == 0.0);
                if (!perfect) {
                    std::fprintf(stderr, "check: %s at %+.1f dB: %zu of %zu, %zu wrong lines\n",
                                 modeName(curves[curve].mode), top->db, top->score.decoded,
                                 top->score.units, top->score.wrongLines);
                    ok = false;
                }
            }
            for (const NoiseRecord& n : noise)
                if (n.units > 0) {
                    std::fprintf(stderr, "check: %s: %zu false decodes in noise\n",
                                 modeName(n.mode), n.units);
                    ok = false;
                }
            if (!ok) return 2;
        }
    }
    return 0;
}
