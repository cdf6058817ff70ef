#pragma once
// Results of a sensitivity run and what is made of them: the SNR at each
// criterion beside the ideal receiver's, the CSV files, the section of the
// benchmarks page and the plots.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/sensitivity_metrics.h"
#include "bench/sensitivity_run.h"

namespace selvane::bench {

struct CurveId {
    BenchMode mode = BenchMode::VhfDsc;
    bool fm = false;  // the FM radio path: the x value is the CNR
    Impairment impairment;
    Variant variant;  // the receiver; an empty id: the receiver as it comes
};

struct PointRecord {
    std::size_t curve = 0;  // index into the curve list
    double db = 0.0;        // SNR in 3 kHz, or CNR on the FM path
    std::size_t transmissions = 0;
    Score score;
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
};

struct NoiseRecord {
    BenchMode mode = BenchMode::VhfDsc;
    std::string variant;  // id of the receiver
    double seconds = 0.0;
    std::size_t lines = 0;
    std::size_t units = 0;  // calls, headers or frames
    bool peer = false;
    std::size_t peerLines = 0;
};

// What a curve shows: the decoded share, the error rate, or (DGPS) the share
// of frames with a body line that came out whole.
enum class Metric { Share, Error, Complete };
double metricOf(const PointRecord& p, Metric metric);

struct Criterion {
    std::string name;  // "calls 90 %", "CER 4 %", "frames 90 %", "WER 1e-3"
    Metric metric = Metric::Share;
    double level = 0.0;
    bool logScale = false;
    std::optional<IdealModel> ideal;
};

// The criteria of a mode, the first one being the one impairments are
// compared at.
std::vector<Criterion> criteriaFor(BenchMode mode, bool fm);
// The ideal receiver of a mode, anchored where the curve of its main
// criterion must pass.
IdealModel idealFor(BenchMode mode);

struct SummaryRow {
    std::size_t curve = 0;
    std::string criterion;
    double snr = 0.0;         // NaN: not reached
    bool belowRange = false;  // reached at the lowest point measured already
    double ideal = 0.0;       // NaN: no model
    double peerSnr = 0.0;     // NaN: no peer or not reached
    double ownKeySnr = 0.0;   // our own lines scored by the peer's rule
    bool byKey = false;       // the two above apply to this criterion
};

std::vector<SummaryRow> summarize(const std::vector<CurveId>& curves,
                                  const std::vector<PointRecord>& points);

struct RunInfo {
    std::string date;
    std::string cpu;
    std::string compiler;
    std::string buildType;
    std::string flags;
    std::size_t count = 0;
    double step = 0.5;
    bool quick = false;
    std::uint64_t seed = 0;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    std::string peerCommand;
    int peerRate = 48000;
    std::vector<std::string> referenceProblems;
    std::vector<BenchMode> modes;
    siggen::ToneOptions tones;  // of MF/HF DSC and NAVTEX
};

void writePointsCsv(const std::filesystem::path& file, const std::vector<CurveId>& curves,
                    const std::vector<PointRecord>& points);
void writeSummaryCsv(const std::filesystem::path& file, const std::vector<CurveId>& curves,
                     const std::vector<SummaryRow>& rows);
void writeNoiseCsv(const std::filesystem::path& file, const std::vector<NoiseRecord>& noise);

// Markdown between the markers of the benchmarks page.
std::string docsSection(const RunInfo& info, const std::vector<CurveId>& curves,
                        const std::vector<PointRecord>& points, const std::vector<SummaryRow>& rows,
                        const std::vector<NoiseRecord>& noise, bool withPlots);
// Replaces the text between `<!-- sensitivity:begin -->` and
// `<!-- sensitivity:end -->`; false when the markers are missing.
bool replaceSection(std::string& page, const std::string& section);

// One PNG per mode (and one for the FM path) through gnuplot, with the style
// of `styleFile`; data files go to `workDir`.  Returns the files written.
std::vector<std::string> writePlots(const std::filesystem::path& styleFile,
                                    const std::filesystem::path& plotDir,
                                    const std::filesystem::path& workDir,
                                    const std::vector<CurveId>& curves,
                                    const std::vector<PointRecord>& points);

}  // namespace selvane::bench
