// What the sensitivity runner makes of its points: the SNR at each criterion
// beside the ideal receiver, the CSV files and the page section.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "bench/sensitivity_report.h"

namespace selvane::bench {
namespace {

namespace fs = std::filesystem;

// Builds a point of one curve at db dB with decoded of units right, and share is their quotient,
// so point(0, 4.0, 80, 100) has share 0.8. transmissions equals units. errorRate defaults to NaN,
// the value score() gives DSC points, which have no error rate.
PointRecord point(std::size_t curve, double db, std::size_t decoded, std::size_t units,
                  double errorRate = std::nan("")) {
    PointRecord p;
    p.curve = curve;
    p.db = db;
    p.transmissions = units;
    p.score.units = units;
    p.score.decoded = decoded;
    p.score.share = static_cast<double>(decoded) / static_cast<double>(units);
    p.score.errorRate = errorRate;
    return p;
}

// Finds the summary row for one curve index and criterion name by linear search. It returns null
// when there is none, which is why the tests assert non-null before reading a row.
const SummaryRow* row(const std::vector<SummaryRow>& rows, std::size_t curve,
                      const std::string& criterion) {
    for (const SummaryRow& r : rows)
        if (r.curve == curve && r.criterion == criterion) return &r;
    return nullptr;
}

// Reads every line of the file, header included. A file that cannot be opened gives an empty
// vector, which then fails the size assertion in the CSV test.
std::vector<std::string> csvLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

// Counts the fields of a CSV line as commas plus one, so an empty line counts as one field and
// quotes are not considered.
std::size_t fields(const std::string& line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

class SensitivityReport : public ::testing::Test {
  protected:
    // The points refer to the curves by index. Curve 0 is VHF DSC as it comes. Curve 1 is the same
    // mode with the second field true, and the tests read it as the FM curve without an ideal
    // receiver. Curve 2 is VHF DSC under the fifth impairment, and curve 3 is NAVTEX, the only
    // curve carrying error rates.
    SensitivityReport() {
        const std::vector<Impairment> imps = allImpairments();
        curves = {{BenchMode::VhfDsc, false, imps[0], {}},
                  {BenchMode::VhfDsc, true, imps[0], {}},
                  {BenchMode::VhfDsc, false, imps[4], {}},
                  {BenchMode::Navtex, false, imps[0], {}}};
        // VHF: 90 % is crossed half-way between +4 dB (80 %) and +5 dB (100 %).
        points = {point(0, 3.0, 20, 100),
                  point(0, 4.0, 80, 100),
                  point(0, 5.0, 100, 100),
                  point(1, 6.0, 40, 100),
                  point(1, 8.0, 100, 100),
                  point(2, 8.0, 10, 100),  // the impairment never gets there
                  point(3, 6.0, 50, 100, 0.08),
                  point(3, 7.0, 95, 100, 0.0)};
    }
    std::vector<CurveId> curves;
    std::vector<PointRecord> points;
};

TEST_F(SensitivityReport, CriteriaAreInterpolatedAndSetBesideTheIdealReceiver) {
    const std::vector<SummaryRow> rows = summarize(curves, points);
    const SummaryRow* vhf = row(rows, 0, "calls 90 %");
    ASSERT_NE(vhf, nullptr);
    EXPECT_NEAR(vhf->snr, 4.5, 1e-9);
    EXPECT_FALSE(vhf->belowRange);
    EXPECT_NEAR(vhf->ideal, 6.5, 1e-6);  // the anchor itself
    // The 50 % crossing lies on the rise from (3 dB, 0.2) to (4 dB, 0.8): 3 + 0.3 / 0.6 = 3.5 dB.
    // Its ideal SNR must lie below the 90 % one.
    const SummaryRow* half = row(rows, 0, "calls 50 %");
    ASSERT_NE(half, nullptr);
    EXPECT_NEAR(half->snr, 3.5, 1e-9);
    EXPECT_LT(half->ideal, vhf->ideal);

    // Curve 1 crosses 0.9 between (6 dB, 0.4) and (8 dB, 1.0), which gives 6 + 2 x 0.5 / 0.6. Its
    // criterion has no ideal model, hence NaN.
    const SummaryRow* fm = row(rows, 1, "calls 90 %");
    ASSERT_NE(fm, nullptr);
    EXPECT_NEAR(fm->snr, 6.0 + 2.0 * 50.0 / 60.0, 1e-9);
    EXPECT_TRUE(std::isnan(fm->ideal));

    // Curve 2 peaks at 10 %, so 90 % is never reached and the SNR is NaN.
    EXPECT_TRUE(std::isnan(row(rows, 2, "calls 90 %")->snr));
    const SummaryRow* cer = row(rows, 3, "CER 4 %");
    ASSERT_NE(cer, nullptr);
    // The CER falls from 0.08 at 6 dB to 0 at 7 dB. Next to the error-free point the interpolation
    // is linear, so 4 % lands half-way, at 6.5 dB.
    EXPECT_NEAR(cer->snr, 6.5, 1e-9);
    EXPECT_NEAR(cer->ideal, -7.1, 1e-6);
}

// Only curve 0 shows the peer's crossing: its peer share goes 0.4, 0.8, 1.0 at -8, -7, -6 dB, so
// 0.9 falls at -6.5 dB. Curve 1, measured only at 4 and 5 dB, must get the same figure.
TEST_F(SensitivityReport, ThePeerIsJudgedOverEveryCleanStretchOfItsMode) {
    // Two receivers measured over different ranges; the peer heard both.
    const Impairment clean = allImpairments()[0];
    const std::vector<CurveId> two = {{BenchMode::Navtex, false, clean, {"weak", "", {}}},
                                      {BenchMode::Navtex, false, clean, {"strong", "", {}}}};
    std::vector<PointRecord> pts;
    // Each tuple is the curve, the dB and the peer lines found out of 100. Our own receiver is
    // held at 50 of 100 everywhere, so only the peer's share varies.
    for (const auto& [curve, db, peerFound] :
         {std::tuple{1, 4.0, 100}, {1, 5.0, 100}, {0, -8.0, 40}, {0, -7.0, 80}, {0, -6.0, 100}}) {
        PointRecord p = point(static_cast<std::size_t>(curve), db, 50, 100);
        p.score.peerFound = static_cast<std::size_t>(peerFound);
        p.score.ownKeyFound = 50;
        p.score.peerTotal = 100;
        pts.push_back(p);
    }
    const std::vector<SummaryRow> rows = summarize(two, pts);
    for (std::size_t c : {0u, 1u}) {
        const SummaryRow* r = row(rows, c, "lines 90 %");
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->byKey);
        EXPECT_NEAR(r->peerSnr, -6.5, 1e-9) << "curve " << c;
    }
}

TEST_F(SensitivityReport, MainCriterionComesFirstAndDgpsFramesSitBelowTheWordAnchor) {
    EXPECT_EQ(criteriaFor(BenchMode::HfDsc, false).front().name, "calls 90 %");
    EXPECT_EQ(criteriaFor(BenchMode::Navtex, false).front().name, "CER 4 %");
    const std::vector<Criterion> dgps = criteriaFor(BenchMode::Dgps100, false);
    ASSERT_EQ(dgps.front().name, "frames 90 %");
    ASSERT_TRUE(dgps[0].ideal && dgps[1].ideal);
    // Two words at 10 % frame loss need a word error rate far above 1e-3.
    EXPECT_LT(dgps[0].ideal->snrAt(0.9), dgps[1].ideal->snrAt(1e-3) - 1.0);
    // VHF DSC with the second field true has no ideal model, which is why curve 1 of the fixture
    // gets a NaN ideal.
    EXPECT_FALSE(criteriaFor(BenchMode::VhfDsc, true).front().ideal.has_value());
}

TEST_F(SensitivityReport, CsvRowsHaveAsManyFieldsAsTheirHeaders) {
    // The directory name carries the process id so that concurrent test runs do not write over
    // each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("selvane-sens-csv-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writePointsCsv(dir / "p.csv", curves, points);
    writeSummaryCsv(dir / "s.csv", curves, summarize(curves, points));
    writeNoiseCsv(dir / "n.csv", {{BenchMode::VhfDsc, "", 7200.0, 3, 2, false, 0},
                                  {BenchMode::VhfDsc, "", 7200.0, 0, 0, false, 0}});
    for (const char* name : {"p.csv", "s.csv", "n.csv"}) {
        const std::vector<std::string> lines = csvLines(dir / name);
        ASSERT_GT(lines.size(), 1u) << name;
        for (const std::string& l : lines) EXPECT_EQ(fields(l), fields(lines[0])) << l;
    }
    const std::vector<std::string> points8 = csvLines(dir / "p.csv");
    // The file has one row per point after the header. The first row is curve 0 at 3 dB with 100
    // transmissions, 100 units, 20 decoded and a share of 0.2 written to five places.
    EXPECT_EQ(points8.size(), 1 + points.size());
    EXPECT_NE(points8[1].find("vhf-dsc,,receiver-noise,clean,3.00,3.79,100,100,20,0.20000"),
              std::string::npos)
        << points8[1];
    // Two stretches of noise of one mode are summed: 2 calls in 4 hours.
    EXPECT_EQ(csvLines(dir / "n.csv")[1], "vhf-dsc,,4.000,3,2,calls,0.500,");
    fs::remove_all(dir);
}

TEST_F(SensitivityReport, SectionCarriesTheTablesAndReplacesOnlyItsOwnPart) {
    RunInfo info;
    info.date = "2026-12-08";
    info.cpu = "Test CPU";
    info.count = 100;
    info.modes = {BenchMode::VhfDsc, BenchMode::Navtex};
    const std::string section = docsSection(info, curves, points, summarize(curves, points),
                                            {{BenchMode::Navtex, "", 36000.0, 5, 1, false, 0}},
                                            true);
    // The last column is the measured SNR minus the ideal one: 4.5 - 6.5 = -2.0 dB for VHF, and
    // 6.5 - (-7.1) = 13.6 dB for NAVTEX.
    EXPECT_NE(
        section.find("| vhf-dsc | as it comes | calls 90 % | +4.5 | +5.3 | +6.5 | -2.0 dB |"),
        std::string::npos)
        << section;
    EXPECT_NE(
        section.find("| navtex | as it comes | CER 4 % | +6.5 | +7.3 | -7.1 | 13.6 dB |"),
        std::string::npos);
    // A criterion that is never crossed, as on curve 2, is shown as not reached instead of a
    // figure.
    EXPECT_NE(section.find("| offset 100 Hz | not reached |"), std::string::npos);
    // 36000 s of NAVTEX noise is 10.00 hours, and 1 false header in 10 hours gives 0.10 per hour.
    EXPECT_NE(section.find("| navtex | as it comes | 10.00 | 5 | 1 headers | 0.10 |"),
              std::string::npos);
    EXPECT_NE(section.find("![vhf-dsc](bench/vhf-dsc.png)"), std::string::npos);
    EXPECT_NE(section.find("bench/vhf-dsc-fm.png"), std::string::npos);

    // Only the text between the sensitivity markers is replaced. The throughput section and the
    // text around both sections must stay byte for byte.
    std::string page =
        "# Benchmarks\n<!-- throughput:begin -->\nkept\n<!-- throughput:end -->\n"
        "<!-- sensitivity:begin -->\nold\n<!-- sensitivity:end -->\ntail\n";
    ASSERT_TRUE(replaceSection(page, "new\n"));
    EXPECT_EQ(page,
              "# Benchmarks\n<!-- throughput:begin -->\nkept\n<!-- throughput:end -->\n"
              "<!-- sensitivity:begin -->\nnew\n<!-- sensitivity:end -->\ntail\n");
    // Without the markers the call reports failure and leaves the page untouched.
    std::string bare = "no markers";
    EXPECT_FALSE(replaceSection(bare, "new\n"));
    EXPECT_EQ(bare, "no markers");
}

}  // namespace
}  // namespace selvane::bench
