// selvane-bench-soak: hours of generated traffic per mode through the
// assembled receiver, faster than real time. After every simulated hour it
// records the process's resident size, its open files, the lines committed
// in that hour and the size of the log directory: memory and files must stay
// flat, every hour from the second on must give the same lines, and nothing
// may be lost: after the last hour and a ring span of silence the lines of
// all hours add up to as many hours of the steady count. (The first hour
// gives a line or two fewer: the transmission at the end of an hour's audio
// is read out when the next hour's audio pushes it through the ring, and so
// counts in the next hour.)
//
// The traffic of a mode is one seeded stretch of the throughput corpus
// (--block-minutes long), fed again and again without a gap.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "bench/throughput_corpus.h"

namespace fs = std::filesystem;
using namespace selvane::bench;

namespace {

long residentKiB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int openFiles() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n - 1;  // the listing's own descriptor
}

std::uintmax_t folderBytes(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) bytes += e.file_size(ec);
    return bytes;
}

struct Kind {
    BenchMode mode;
    CorpusKind corpus;
};

bool kindOf(const std::string& name, Kind& kind) {
    const Kind all[] = {{BenchMode::VhfDsc, CorpusKind::VhfDsc},
                        {BenchMode::HfDsc, CorpusKind::HfDsc},
                        {BenchMode::Navtex, CorpusKind::Navtex},
                        {BenchMode::Dgps100, CorpusKind::Dgps100},
                        {BenchMode::Dgps200, CorpusKind::Dgps200}};
    for (const Kind& k : all)
        if (name == corpusName(k.corpus)) {
            kind = k;
            return true;
        }
    return false;
}

int usage() {
    std::fprintf(stderr,
                 "usage: selvane-bench-soak [--hours N] [--block-minutes M] [--modes a,b,...]\n"
                 "                          [--csv FILE]\n"
                 "  modes: vhf-dsc, hf-dsc, navtex, dgps-100, dgps-200 (default all)\n"
                 "  exit status 1 when an hour after the first gives other lines than the\n"
                 "  second, the lines of all hours do not add up, or resident size or\n"
                 "  open files grow after the first hour\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double hours = 24.0, blockMinutes = 10.0;
    std::string modes = "vhf-dsc,hf-dsc,navtex,dgps-100,dgps-200", csvPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--hours")
            hours = std::atof(v.c_str());
        else if (a == "--block-minutes")
            blockMinutes = std::atof(v.c_str());
        else if (a == "--modes")
            modes = v;
        else if (a == "--csv")
            csvPath = v;
        else
            return usage();
    }
    const int blocksPerHour = static_cast<int>(60.0 / blockMinutes + 0.5);
    if (hours < 2.0 || blocksPerHour < 1) return usage();

    std::string csv = "mode,hour,lines,rss_kib,open_files,log_bytes\n";
    bool flat = true;
    std::size_t from = 0;
    while (from <= modes.size()) {
        const std::size_t comma = modes.find(',', from);
        const std::string name =
            modes.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        from = comma == std::string::npos ? modes.size() + 1 : comma + 1;
        Kind kind{};
        if (!kindOf(name, kind)) return usage();

        CorpusOptions options;
        options.seconds = blockMinutes * 60.0;
        const Corpus block = makeCorpus(kind.corpus, options);
        DecoderHarness receiver(kind.mode);
        const fs::path logs = receiver.doc().settings().LogDirectory;

        std::size_t steadyLines = 0, totalLines = 0;
        long firstRss = 0;
        int firstFiles = 0;
        for (int hour = 1; hour <= static_cast<int>(hours); ++hour) {
            for (int b = 0; b < blocksPerHour; ++b) receiver.feed(block.samples);
            const std::size_t lines = receiver.lines().size();
            receiver.clearLines();  // the harness's own copy, not the receiver's
            const long rss = residentKiB();
            const int files = openFiles();
            const std::uintmax_t logBytes = folderBytes(logs);
            totalLines += lines;
            if (hour == 1) {
                firstRss = rss;
                firstFiles = files;
            } else {
                if (hour == 2) steadyLines = lines;
                // A quarter of a mebibyte of slack for the allocator.
                if (lines != steadyLines || files != firstFiles || rss > firstRss + 256)
                    flat = false;
            }
            char row[160];
            std::snprintf(row, sizeof row, "%s,%d,%zu,%ld,%d,%ju\n", name.c_str(), hour, lines, rss,
                          files, logBytes);
            csv += row;
            std::fputs(row, stdout);
            std::fflush(stdout);
        }
        receiver.flush();
        totalLines += receiver.lines().size();
        const std::size_t expected = steadyLines * static_cast<std::size_t>(hours);
        if (totalLines != expected) flat = false;
        std::printf("%s: %zu %s in each %.0f-minute block, %d blocks an hour; "
                    "%zu lines in all with the last flushed, %zu expected\n",
                    name.c_str(), block.transmissions, transmissionWord(kind.corpus),
                    blockMinutes, blocksPerHour, totalLines, expected);
    }
    if (!csvPath.empty()) std::ofstream(csvPath) << csv;
    std::printf(flat ? "soak: flat\n" : "soak: NOT FLAT\n");
    return flat ? 0 : 1;
}
