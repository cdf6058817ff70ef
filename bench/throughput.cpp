// selvane-bench-throughput: how many seconds of audio the receiver decodes per
// second of processor time, per mode, in-process and as the whole program
// playing a recording. See throughputHelp() for the options.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/throughput_corpus.h"
#include "bench/throughput_report.h"

// The process's environment, handed unchanged to the spawned program by posix_spawn.
extern char** environ;

namespace fs = std::filesystem;
using namespace selvane::bench;

namespace {

// runInProcess feeds the corpus in pieces of this many samples, with a shorter last piece; 100000
// samples go in as 48000, 48000 and 4000.
constexpr std::size_t kBlock = 48000;  // one capture buffer per processing cycle

// Thrown for anything that ends the whole run; main catches it as std::exception, prints the
// message and exits with status 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the file byte for byte; if it cannot be opened, the iterator range is empty and the result
// is an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes through a file beside the target and renames it over, so that a
// reader never sees half a file.
void writeFileAtomically(const std::string& path, const std::string& text) {
    // Missing parent directories are made first, so a fresh checkout can receive
    // results/throughput.csv.
    const fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    // The temporary file sits in the same directory as the target, so the rename stays on one
    // filesystem.
    const fs::path temp = fs::path(path + ".tmp");
    {
        // Scoped so the stream is closed before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw Failure("cannot write " + temp.string());
    }
    // fs::rename throws filesystem_error on failure, which main reports like a Failure.
    fs::rename(temp, target);
}

// The current time in UTC to the minute, recorded in the environment of a result; gmtime_r fills a
// local struct, so no shared static is touched.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

// A private directory for the recordings and the program's settings and logs,
// removed with everything in it at the end.
class TempDir {
  public:
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable string
    // passed through data().
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "selvane-throughput-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw Failure("cannot make a temporary directory: " +
                          std::string(std::strerror(errno)));
        path_ = pattern;
    }
    // The error_code overload keeps the destructor from throwing; anything that cannot be removed
    // is left behind silently.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // Copying is deleted so that only one object ever removes the directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// One in-process run: a fresh receiver (not timed), the corpus fed in
// capture-buffer blocks (timed), then the trailing silence that reads out the
// last transmission.
double runInProcess(BenchMode mode, const std::vector<std::string>& settings,
                    const Corpus& corpus, std::vector<std::string>& lines) {
    // The receiver is built before the clock starts, so its setup is not counted.
    DecoderHarness harness(mode, settings);
    const std::uint8_t* data = corpus.samples.data();
    const std::size_t size = corpus.samples.size();
    // Only the feed loop lies between the two readings of the thread's processor time.
    const double start = threadCpuSeconds();
    for (std::size_t at = 0; at < size; at += kBlock)
        harness.feed(data + at, std::min(kBlock, size - at));
    const double cpu = threadCpuSeconds() - start;
    // Flushing comes after the timing: the trailing silence is not measured, but the last
    // transmission still reaches the lines.
    harness.flush();
    lines = harness.lines();
    return cpu;
}

// lines stays -1 when the program's stderr held no count that reportedLines could find.
struct ProgramRun {
    double cpu = 0.0;
    long long lines = -1;
};

// "selvane: N message lines" from the program's report on stderr.
long long reportedLines(const std::string& err) {
    const std::string tail = " message line";
    // rfind takes the last report in the output; " message line" also matches inside " message
    // lines".
    const auto at = err.rfind(tail);
    if (at == std::string::npos) return -1;
    auto begin = at;
    while (begin > 0 && err[begin - 1] >= '0' && err[begin - 1] <= '9') --begin;
    // No digit directly before the phrase means there is no count.
    if (begin == at) return -1;
    return std::stoll(err.substr(begin, at - begin));
}

// The whole program playing the recording, with settings and logs of its own
// each time; its processor time (user and system) comes from wait4.
ProgramRun runProgram(BenchMode mode, const std::vector<std::string>& settings,
                      const std::string& wav, const fs::path& scratch) {
    const fs::path config = scratch / "config";
    const fs::path data = scratch / "data";
    const fs::path errFile = scratch / "stderr.txt";
    // The directories are emptied and made again, so no run sees settings or logs left by the one
    // before.
    fs::remove_all(config);
    fs::remove_all(data);
    fs::create_directories(config);
    fs::create_directories(data);

    // The program's path is argv[0] and also the path posix_spawn runs; there is no PATH search.
    std::vector<std::string> args{SELVANE_BENCH_PROGRAM, "--headless"};
    for (const std::string& a : headlessArguments(mode)) args.push_back(a);
    for (const std::string& kv : settings) {
        args.push_back("--set");
        args.push_back(kv);
    }
    for (const std::string& a : {std::string("--playback"), wav, std::string("--config-dir"),
                                 config.string(), std::string("--data-dir"), data.string()})
        args.push_back(a);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must outlive the spawn; data() gives the
    // non-const char* that posix_spawn takes.
    for (std::string& a : args) argv.push_back(a.data());
    // The argument vector must end with a null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout is thrown away; stderr goes to a file so the line count can be parsed after the
    // program exits.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, hence strerror(spawned)
    // below.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw Failure(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));

    int status = 0;
    rusage usage{};
    // wait4 is retried when a signal interrupts it; on success it also fills usage with the
    // child's resource use.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw Failure("waiting for the program: " + std::string(std::strerror(errno)));
    }
    // stderr is read before the status check, so a failed run's message carries the program's own
    // output.
    const std::string err = readFile(errFile.string());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string how = WIFEXITED(status)
                              ? "exited with status " + std::to_string(WEXITSTATUS(status))
                              : "was killed by signal " + std::to_string(WTERMSIG(status));
        throw Failure(std::string("the program ") + how + " playing " + wav + ":\n" + err);
    }
    // A stop signal ends playback early but still exits normally.
    if (err.find("stopped early") != std::string::npos)
        throw Failure("the program stopped before the end of " + wav + ":\n" + err);
    auto seconds = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
    };
    ProgramRun run;
    // User and system time together; e.g. 1.8 s user plus 0.2 s system makes 2.0 s.
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.lines = reportedLines(err);
    return run;
}

// Each mode maps to the corpus it is measured on; DGPS auto shares the 100 bit/s corpus. The
// return after the switch is reached only for a value outside the enum.
CorpusKind corpusOf(BenchMode mode) {
    switch (mode) {
        case BenchMode::VhfDsc:
            return CorpusKind::VhfDsc;
        case BenchMode::HfDsc:
            return CorpusKind::HfDsc;
        case BenchMode::Navtex:
            return CorpusKind::Navtex;
        case BenchMode::Dgps100:
        case BenchMode::DgpsAuto:
            return CorpusKind::Dgps100;
        case BenchMode::Dgps200:
            return CorpusKind::Dgps200;
    }
    return CorpusKind::VhfDsc;
}

// Measures one mode on its corpus; problems that make the figures worthless
// are added to `problems`.
ModeResult measure(BenchMode mode, const std::vector<std::string>& settings, const Corpus& corpus,
                   CorpusKind kind, const std::string& wav, const ThroughputOptions& options,
                   const fs::path& scratch, std::vector<std::string>& problems) {
    ModeResult r;
    r.mode = mode;
    r.settings = settings;
    r.audioSeconds = corpus.seconds();
    r.transmissions = corpus.transmissions;
    r.transmissionWord = transmissionWord(kind);
    std::string name = modeName(mode);
    // The suffix keeps output and problem text for a run with --set settings apart from the plain
    // run of the same mode.
    if (!settings.empty()) name += "+set";

    std::vector<std::string> first;
    // There are runs + 1 passes, and pass 0 is a warm-up that is not recorded: with runs = 3 there
    // are four passes and three timings.
    for (int run = 0; run <= options.runs; ++run) {
        std::vector<std::string> lines;
        const double cpu = runInProcess(mode, settings, corpus, lines);
        // Speed is audio seconds per processor second: 600 s of audio in 2 s gives 300. A zero
        // time gives 0 rather than a division by zero.
        const double x = cpu > 0.0 ? r.audioSeconds / cpu : 0.0;
        if (run == 0) {
            // The warm-up's lines are the reference that every later pass must match exactly,
            // content and order.
            first = lines;
            std::printf("  %-9s in-process    warm-up  %9.1f x real time, %zu lines\n",
                        name.c_str(), x, lines.size());
        } else {
            r.inProcessSpeed.push_back(x);
            r.inProcessCpu.push_back(cpu);
            std::printf("  %-9s in-process    run %-3d  %9.1f x real time\n", name.c_str(), run, x);
            if (lines != first)
                problems.push_back(name + ": run " + std::to_string(run) + " decoded " +
                                   std::to_string(lines.size()) +
                                   " lines that differ from the warm-up's " +
                                   std::to_string(first.size()));
        }
        std::fflush(stdout);
    }
    // The line count in the result is the warm-up's.
    r.lines = first.size();
    if (first.empty()) problems.push_back(name + ": nothing decoded in-process");

    if (options.program) {
        r.program = true;
        // The whole-program passes compare only the count the program reports, not the lines
        // themselves.
        for (int run = 0; run <= options.runs; ++run) {
            const ProgramRun p = runProgram(mode, settings, wav, scratch);
            const double x = p.cpu > 0.0 ? r.audioSeconds / p.cpu : 0.0;
            if (run == 0) {
                r.programLines = p.lines;
                std::printf("  %-9s whole program warm-up  %9.1f x real time, %lld lines\n",
                            name.c_str(), x, p.lines);
            } else {
                r.programSpeed.push_back(x);
                r.programCpu.push_back(p.cpu);
                std::printf("  %-9s whole program run %-3d  %9.1f x real time\n", name.c_str(), run,
                            x);
                if (p.lines != r.programLines)
                    problems.push_back(name + ": whole-program run " + std::to_string(run) +
                                       " reported " + std::to_string(p.lines) +
                                       " lines, the warm-up " + std::to_string(r.programLines));
            }
            std::fflush(stdout);
        }
        // Both -1 (no count found) and 0 count as a problem.
        if (r.programLines <= 0)
            problems.push_back(name + ": the whole program reported no decoded lines");
    }
    return r;
}

// Gathers the description printed with the results: date, CPU model from /proc/cpuinfo, the
// build-time compiler, build type and flags, and the corpus length and run count.
Environment environment(const ThroughputOptions& options) {
    Environment env;
    env.dateUtc = utcNow();
    env.cpu = cpuModelFrom(readFile("/proc/cpuinfo"));
    env.compiler = SELVANE_BENCH_COMPILER;
    env.buildType = SELVANE_BENCH_BUILD_TYPE;
    env.flags = SELVANE_BENCH_FLAGS;
    env.corpusMinutes = options.minutes;
    env.runs = options.runs;
    return env;
}

// The page as it is now, refused before anything is measured when it has no
// section to rewrite.
std::string readDocsPage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path);
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Replacing with an empty string only tests whether both markers are there; the edited page is
    // discarded.
    if (!replaceBetweenMarkers(page, kDocsBegin, kDocsEnd, ""))
        throw Failure(path + " has no " + kDocsBegin + " ... " + kDocsEnd + " section");
    return page;
}

int run(const ThroughputOptions& options) {
    // Checked before anything is measured, so a missing build fails at once.
    if (options.program && !fs::exists(SELVANE_BENCH_PROGRAM))
        throw Failure(std::string("the program is not built: ") + SELVANE_BENCH_PROGRAM);
    // Checked up front so that a page without the section fails before minutes of measurement; the
    // returned text is not needed here.
    if (options.writeDocs) readDocsPage(options.docsPath);
    const Environment env = environment(options);
    std::printf("throughput: %g min corpus per mode, 1 warm-up + %d runs; %s; %s %s\n",
                options.minutes, options.runs, env.cpu.c_str(), env.compiler.c_str(),
                env.buildType.c_str());

    // Lives for the whole run, so WAV files and scratch directories are removed even when a
    // Failure is thrown.
    TempDir temp;
    std::vector<ModeResult> results;
    std::vector<std::string> problems;
    // One corpus in memory (and on disk) at a time; DGPS auto shares the
    // 100 bit/s one.
    for (CorpusKind kind : {CorpusKind::VhfDsc, CorpusKind::HfDsc, CorpusKind::Navtex,
                            CorpusKind::Dgps100, CorpusKind::Dgps200}) {
        // Modes are grouped by the corpus they use, so each corpus is generated once and shared by
        // its modes in the order they were given.
        std::vector<BenchMode> modes;
        for (BenchMode m : options.modes)
            if (corpusOf(m) == kind) modes.push_back(m);
        if (modes.empty()) continue;

        CorpusOptions co;
        co.seconds = options.minutes * 60.0;
        // A WAV file is written only when the whole program must play the corpus.
        if (options.program)
            co.wavPath = (temp.path() / (std::string(corpusName(kind)) + ".wav")).string();
        const double t0 = threadCpuSeconds();
        Corpus corpus = makeCorpus(kind, co);
        std::printf("%s corpus: %.1f s of audio, %zu %s (made in %.1f s)\n", corpusName(kind),
                    corpus.seconds(), corpus.transmissions, transmissionWord(kind),
                    threadCpuSeconds() - t0);
        std::fflush(stdout);
        for (BenchMode m : modes) {
            results.push_back(
                measure(m, {}, corpus, kind, co.wavPath, options, temp.path(), problems));
            // With settings given, each mode is measured twice: plain, then with the settings.
            if (!options.settings.empty())
                results.push_back(measure(m, options.settings, corpus, kind, co.wavPath, options,
                                          temp.path(), problems));
        }
        // Removed once its modes are done, so at most one recording is on disk.
        if (!co.wavPath.empty()) fs::remove(co.wavPath);
    }
    // Results are reordered to follow the order of the given modes; the sort is stable, so a plain
    // result stays ahead of its +set twin.
    std::stable_sort(results.begin(), results.end(), [&](const ModeResult& a, const ModeResult& b) {
        auto rank = [&](BenchMode m) {
            return std::find(options.modes.begin(), options.modes.end(), m) - options.modes.begin();
        };
        return rank(a.mode) < rank(b.mode);
    });

    // The section is always printed, but nothing is written when there are problems.
    std::printf("\n%s", docsSection(env, results).c_str());
    if (!problems.empty()) {
        for (const std::string& p : problems) std::fprintf(stderr, "throughput: %s\n", p.c_str());
        std::fprintf(stderr, "throughput: results not written\n");
        return 1;
    }
    if (!options.csvPath.empty()) {
        writeFileAtomically(options.csvPath, csvText(env, results));
        std::printf("\nwrote %s\n", options.csvPath.c_str());
    }
    if (options.writeDocs) {
        // Read again: the other runner may have rewritten its own section since.
        const std::string page = readDocsPage(options.docsPath);
        // The dereference relies on readDocsPage having just confirmed that both markers are
        // there.
        writeFileAtomically(options.docsPath, *replaceBetweenMarkers(page, kDocsBegin, kDocsEnd,
                                                                     docsSection(env, results)));
        std::printf("updated %s\n", options.docsPath.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ThroughputOptions defaults;
    // By default both outputs go into the source tree.
    defaults.csvPath = std::string(SELVANE_BENCH_SOURCE_DIR) + "/bench/results/throughput.csv";
    defaults.docsPath = std::string(SELVANE_BENCH_SOURCE_DIR) + "/docs/benchmarks.md";
    const ParsedOptions parsed =
        parseThroughputOptions(std::vector<std::string>(argv + 1, argv + argc), defaults);
    // A parse error exits with 2, help with 0, and a run that throws with 1.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "selvane-bench-throughput: %s\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.help) {
        std::fputs(throughputHelp().c_str(), stdout);
        return 0;
    }
    try {
        return run(parsed.options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "selvane-bench-throughput: %s\n", e.what());
        return 1;
    }
}
