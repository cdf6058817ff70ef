// selvane-bench-views: what showing the tuning displays costs the decoding.
// Each mode's corpus is decoded twice on one thread: with the demodulator
// view selected and nothing drawn, and with the spectrum view selected (the
// analyser running on every sample) and the view painted into a window-sized
// image once a second of wall-clock time, as the refresh timer does.
// Processor time of one warm-up and N timed runs, each run a pair timed back
// to back; the medians, the median of the pairs' ratios with their spread,
// and what one paint costs on its own are reported.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/view_frame.h"
#include "bench/harness.h"
#include "bench/throughput_corpus.h"
#include "bench/throughput_report.h"
#include "gui/qt_canvas.h"

using namespace selvane;
using namespace selvane::bench;

namespace {

constexpr std::size_t kSecond = 48000;
constexpr int kWidth = 960;   // the window's default size
constexpr int kHeight = 560;
constexpr const char* kBegin = "<!-- views:begin -->";
constexpr const char* kEnd = "<!-- views:end -->";

struct Run {
    double cpu = 0.0;
    std::vector<std::string> lines;
    int paints = 0;
    double paintCpu = 0.0;
};

Run timedDecode(BenchMode mode, const Corpus& corpus, bool spectrum) {
    DecoderHarness harness(mode, {spectrum ? "ViewState=2" : "ViewState=0"});
    app::ViewFrame frame(harness.app());
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    Run r;
    const auto paint = [&] {
        const double before = threadCpuSeconds();
        QPainter painter(&image);
        gui::QtCanvas canvas(painter, kWidth, kHeight);
        frame.draw(canvas);
        r.paintCpu += threadCpuSeconds() - before;
        ++r.paints;
    };
    const auto start = std::chrono::steady_clock::now();
    auto nextPaint = start + std::chrono::seconds(1);
    const double cpuStart = threadCpuSeconds();
    for (std::size_t at = 0; at < corpus.samples.size(); at += kSecond) {
        harness.feed(corpus.samples.data() + at, std::min(kSecond, corpus.samples.size() - at));
        if (spectrum && std::chrono::steady_clock::now() >= nextPaint) {
            paint();
            nextPaint += std::chrono::seconds(1);
        }
    }
    harness.flush();
    r.cpu = threadCpuSeconds() - cpuStart;
    r.lines = harness.lines();
    if (spectrum && r.paints == 0) paint();  // a short run still shows what one paint costs
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 10.0;
    int runs = 21;
    std::string csv;
    std::string docs;
    std::string only;  // "plain" or "spectrum": that variant alone, for counting instructions
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "selvane-bench-views: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--minutes") {
            minutes = std::atof(next().c_str());
        } else if (a == "--runs") {
            runs = std::max(1, std::atoi(next().c_str()));
        } else if (a == "--csv") {
            csv = next();
        } else if (a == "--docs") {
            docs = next();
        } else if (a == "--only") {
            only = next();
        } else {
            std::fprintf(stderr,
                         "usage: selvane-bench-views [--minutes N] [--runs N] [--csv FILE] "
                         "[--docs FILE]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication qt(argc, argv);

    struct Mode {
        BenchMode bench;
        CorpusKind corpus;
    } modes[] = {{BenchMode::HfDsc, CorpusKind::HfDsc},
                 {BenchMode::Navtex, CorpusKind::Navtex},
                 {BenchMode::Dgps100, CorpusKind::Dgps100}};
    std::ostringstream table;
    std::ostringstream rows;
    table << "Processor time to decode " << minutes << " min of generated traffic per mode "
          << "(median of " << runs << " runs after a warm-up): with the demodulator view "
          << "selected and nothing drawn, and with the spectrum view selected and the view "
          << "painted into a " << kWidth << " x " << kHeight << " image once a second of "
          << "wall-clock time, as the refresh timer paints it. The cost is the median over the "
          << "runs of each run's pair (the two decodings timed back to back); the runs' "
          << "spread beside it shows how much the machine itself moved.\n\n"
          << "| Mode | Without | Spectrum view | Cost | Runs | One paint |\n|---|---|---|---|---|---|\n";
    rows << "mode,without_s,spectrum_s,cost_percent,paint_ms\n";
    int status = 0;
    for (const Mode& m : modes) {
        CorpusOptions o;
        o.seconds = minutes * 60.0;
        const Corpus corpus = makeCorpus(m.corpus, o);
        std::vector<double> plain;
        std::vector<double> shown;
        std::vector<double> paintMs;
        std::vector<double> costs;
        std::vector<std::string> linesPlain;
        if (!only.empty()) {
            for (int r = 0; r < runs; ++r) timedDecode(m.bench, corpus, only == "spectrum");
            continue;
        }
        for (int r = 0; r <= runs; ++r) {
            Run a = timedDecode(m.bench, corpus, false);
            Run b = timedDecode(m.bench, corpus, true);
            if (a.lines != b.lines || a.lines.empty()) {
                std::fprintf(stderr, "selvane-bench-views: %s: the spectrum view changed what was "
                             "decoded (%zu against %zu lines)\n",
                             modeName(m.bench), a.lines.size(), b.lines.size());
                status = 1;
            }
            if (r == 0) continue;  // the warm-up
            plain.push_back(a.cpu);
            shown.push_back(b.cpu);
            // Each run's pair, timed back to back, shares the machine's
            // state of the moment: the cost is the median of the pairs.
            costs.push_back((b.cpu / a.cpu - 1.0) * 100.0);
            paintMs.push_back(b.paintCpu / b.paints * 1000.0);
        }
        const double p = median(plain);
        const double s = median(shown);
        const double cost = median(costs);
        const auto [low, high] = std::minmax_element(costs.begin(), costs.end());
        const double paint = median(paintMs);
        char line[200];
        std::snprintf(line, sizeof line, "| %s | %.3f s | %.3f s | %+.1f %% | %+.1f to %+.1f %% | %.2f ms |\n",
                      modeTitle(m.bench).c_str(), p, s, cost, *low, *high, paint);
        table << line;
        std::snprintf(line, sizeof line, "%s,%.4f,%.4f,%.2f,%.3f\n", modeName(m.bench), p, s,
                      cost, paint);
        rows << line;
        std::printf("%s", line);
    }
    if (!csv.empty()) std::ofstream(csv) << rows.str();
    if (!docs.empty()) {
        std::ifstream in(docs);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (auto updated = replaceBetweenMarkers(text, kBegin, kEnd, table.str())) {
            std::ofstream(docs) << *updated;
        } else {
            std::fprintf(stderr, "selvane-bench-views: %s has no %s ... %s section\n",
                         docs.c_str(), kBegin, kEnd);
            status = 1;
        }
    }
    return status;
}
