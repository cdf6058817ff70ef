// The tuning spectrum: the FFT against the discrete Fourier transform it
// stands for, the analyser's fast form against its per-sample form, where
// tones land in the waterfall, and the guards on the display range.
#include "demod/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "test_signals.h"

namespace selvane::demod {
namespace {

// Collects the columns in order.
struct Columns final : SpectrumColumnSink {
    void column(const WaterfallColumn& c) override { all.push_back(c); }
    std::vector<WaterfallColumn> all;
};

std::vector<int> centred(const std::vector<std::uint8_t>& bytes) {
    std::vector<int> x;
    for (std::uint8_t b : bytes) x.push_back(static_cast<int>(b) - 128);
    return x;
}

int brightestRow(const WaterfallColumn& c) {
    return static_cast<int>(std::max_element(c.begin(), c.end()) - c.begin());
}

TEST(Fft128, IsTheForwardTransformOfRealBPlusIADividedBy128) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    std::array<double, kSpectrumPoints> a{};
    std::array<double, kSpectrumPoints> b{};
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = u(rng);
        b[i] = u(rng);
    }
    std::vector<std::complex<double>> expected(kSpectrumPoints);
    for (int k = 0; k < kSpectrumPoints; ++k) {
        std::complex<double> sum;
        for (int n = 0; n < kSpectrumPoints; ++n) {
            const double angle = -2.0 * M_PI * k * n / kSpectrumPoints;
            sum += std::complex<double>(b[static_cast<std::size_t>(n)], a[static_cast<std::size_t>(n)]) *
                   std::polar(1.0, angle);
        }
        expected[static_cast<std::size_t>(k)] = sum / static_cast<double>(kSpectrumPoints);
    }
    Fft128(a, b, kSpectrumOrder, kSpectrumPoints, kSpectrumPoints, true);
    for (std::size_t k = 0; k < a.size(); ++k) {
        // The twiddles use 2 pi rounded to 6.2831853072: a few parts in 1e11.
        EXPECT_NEAR(b[k], expected[k].real(), 1e-8) << k;
        EXPECT_NEAR(a[k], expected[k].imag(), 1e-8) << k;
    }
    const SpectrumTwiddles& tw = spectrumTwiddles();
    EXPECT_DOUBLE_EQ(tw.cos[0], 1.0);
    EXPECT_NEAR(tw.negSin[32], -1.0, 1e-12);
    EXPECT_NEAR(tw.cos[128], 1.0, 1e-12);
}

// The fast form gives the columns of the per-sample form, over ranges, run
// lengths and a range changed in the middle of an output, for audio bytes
// and for the filtered samples of the modems, whose magnitudes can be far
// larger (some beyond 16 bits).
TEST(SpectrumAnalyser, FastFormMatchesThePerSampleForm) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 20.0);
    std::vector<int> audio;
    for (std::uint8_t b : test::tones({{1615.0, 30000}, {1785.0, 30000}, {1000.0, 40000}}))
        audio.push_back(std::clamp(static_cast<int>(b) - 128 + static_cast<int>(noise(rng)), -128, 127));

    const SpectrumRange ranges[] = {{0, 2000}, {500, 3000}, {1200, 1600}, {0, 6000}, {1000, 900}};
    for (const int gain : {1, 25, 400}) {
        std::vector<int> x(audio);
        for (int& v : x) v *= gain;
        for (const SpectrumRange& range : ranges) {
            for (std::size_t run : {std::size_t{1}, std::size_t{7}, std::size_t{512}, x.size()}) {
                SpectrumAnalyser fast;
                SpectrumAnalyser plain;
                SpectrumAnalyser bytes;
                Columns fastColumns;
                Columns plainColumns;
                Columns byteColumns;
                const SpectrumRange narrower{range.min, range.min + 300};
                for (std::size_t i = 0; i < x.size(); i += run) {
                    // Halfway the range narrows, as the range dialog may do.
                    const SpectrumRange& r = i < x.size() / 2 ? range : narrower;
                    const std::size_t n = std::min(run, x.size() - i);
                    fast.process(x.data() + i, n, r, fastColumns);
                    if (gain == 1) {
                        std::vector<std::uint8_t> b(n);
                        for (std::size_t k = 0; k < n; ++k) b[k] = static_cast<std::uint8_t>(x[i + k] + 128);
                        bytes.processBytes(b.data(), n, r, byteColumns);
                    }
                    for (std::size_t k = 0; k < n; ++k) plain.processReference(x[i + k], r, plainColumns);
                }
                const std::string where = std::to_string(range.min) + "-" + std::to_string(range.max) +
                                          " run " + std::to_string(run) + " gain " + std::to_string(gain);
                ASSERT_EQ(fastColumns.all.size(), plainColumns.all.size()) << where;
                if (gain == 1) {
                    EXPECT_EQ(byteColumns.all, fastColumns.all) << "the same from the bytes";
                }
                ASSERT_FALSE(plainColumns.all.empty());
                int loud = 0;
                for (std::size_t c = 0; c < plainColumns.all.size(); ++c)
                    for (std::size_t r = 0; r < kSpectrumPoints; ++r) {
                        ASSERT_NEAR(fastColumns.all[c][r], plainColumns.all[c][r], 1)
                            << "column " << c << " row " << r << " " << where;
                        loud = std::max<int>(loud, plainColumns.all[c][r]);
                    }
                EXPECT_GT(loud, 50) << where;  // the tones show, not only zeros
                EXPECT_EQ(fast.output(), plain.output());
                EXPECT_EQ(fast.accumulated(), plain.accumulated());
                EXPECT_NEAR(std::remainder(fast.phase() - plain.phase(), 6.2831853), 0.0, 1e-9);
            }
        }
    }
}

// Default range: D = 24, the oscillator at 1000 Hz, 15.625 Hz a row, row r
// showing 1000 + (64 - r) x 15.625 Hz. A real tone also shows at its mirror
// about 1000 Hz, weakened by the decimation.
TEST(SpectrumAnalyser, TonesLandInTheirRowsAndSilenceIsBlack) {
    const SpectrumRange range{0, 2000};
    EXPECT_EQ(decimation(range), 24);
    struct Case {
        double hz;
        int row;
        int mirrorRow;  // -1: none of its own
    } cases[] = {{1000.0, 64, -1}, {1500.0, 32, 96}, {1984.375, 1, 127}, {312.5, 108, 20}};
    for (const Case& c : cases) {
        SpectrumAnalyser analyser;
        Columns columns;
        // Weak enough that no row reaches the top level of 255.
        const auto x = centred(test::tone(c.hz, 24 * 128 * 4, 5.0));
        analyser.process(x.data(), x.size(), range, columns);
        ASSERT_EQ(columns.all.size(), 4u) << c.hz;
        const WaterfallColumn& col = columns.all.back();
        EXPECT_EQ(brightestRow(col), c.row) << c.hz;
        EXPECT_GT(col[static_cast<std::size_t>(c.row)], 50) << c.hz;
        EXPECT_LT(col[static_cast<std::size_t>(c.row)], 255) << c.hz;
        if (c.mirrorRow >= 0) {
            const int mirror = col[static_cast<std::size_t>(c.mirrorRow)];
            EXPECT_GT(mirror, 10) << c.hz;
            EXPECT_LT(mirror, col[static_cast<std::size_t>(c.row)]) << c.hz;
            // Nothing else lights up but the neighbours of the two.
            for (int r = 0; r < kSpectrumPoints; ++r) {
                if (std::abs(r - c.row) > 2 && std::abs(r - c.mirrorRow) > 2) {
                    EXPECT_LT(col[static_cast<std::size_t>(r)], mirror) << c.hz << " row " << r;
                }
            }
        }
    }

    SpectrumAnalyser analyser;
    Columns columns;
    const std::vector<int> silence(24 * 128, 0);
    analyser.process(silence.data(), silence.size(), range, columns);
    ASSERT_EQ(columns.all.size(), 1u);
    EXPECT_TRUE(std::all_of(columns.all[0].begin(), columns.all[0].end(),
                            [](std::uint8_t v) { return v == 0; }));
}

TEST(SpectrumRangeGuards, EveryStoredRangeGivesAUsableDecimation) {
    struct Case {
        int min, max;
        int wantMin, wantMax, wantD;
    } cases[] = {
        {0, 2000, 0, 2000, 24},        {1500, 1200, 1500, 1600, 480},
        {1000, 1000, 1000, 1100, 480}, {0, 100000, 0, 100000, 1},
        {-5, -200000, -5, 95, 480},    {2147483647, 0, 2147483547, 2147483647, 480},
    };
    for (const Case& c : cases) {
        const SpectrumRange r = effectiveRange(c.min, c.max);
        EXPECT_EQ(r.min, c.wantMin) << c.min << " " << c.max;
        EXPECT_EQ(r.max, c.wantMax) << c.min << " " << c.max;
        EXPECT_EQ(decimation(r), c.wantD) << c.min << " " << c.max;
    }
    // The range dialog's rule: a top at or below the bottom goes 100 above it.
    EXPECT_EQ(storedRange(1500, 1200), (SpectrumRange{1500, 1600}));
    EXPECT_EQ(storedRange(0, 2000), (SpectrumRange{0, 2000}));

    // An absurd range still ends every output and never stalls.
    SpectrumAnalyser analyser;
    Columns columns;
    const std::vector<int> x(5000, 50);
    analyser.process(x.data(), x.size(), {0, 100000}, columns);
    analyser.process(x.data(), x.size(), {2147483000, 2147483647}, columns);
    EXPECT_EQ(columns.all.size(), 5000u / 128);
}

TEST(Waterfall, ColumnsAdvanceAndWrapAndAnInvalidImageIsClearedWhenShown) {
    Waterfall w;
    EXPECT_FALSE(w.valid());
    WaterfallColumn c{};
    c[0] = 200;
    c[127] = 17;
    for (int i = 0; i < kWaterfallColumns + 3; ++i) w.column(c);
    EXPECT_EQ(w.nextColumn(), 3);
    EXPECT_EQ(w.image().pixel(2, 0), (platform::Rgb{200, 200, 200}));
    EXPECT_EQ(w.image().pixel(511, 127), (platform::Rgb{17, 17, 17}));
    w.prepareForDrawing();
    EXPECT_TRUE(w.valid());
    EXPECT_EQ(w.image().pixel(2, 0), (platform::Rgb{0, 0, 0}));
    w.column(c);
    w.prepareForDrawing();  // valid: kept
    EXPECT_EQ(w.image().pixel(3, 0), (platform::Rgb{200, 200, 200}));
}

}  // namespace
}  // namespace selvane::demod
