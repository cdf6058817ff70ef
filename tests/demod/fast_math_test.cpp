// The fast sine, cosine and arctangent against the C library: random
// arguments over the whole range the demodulators use, the points where the
// reductions change over, zeros of either sign, huge and tiny ratios, and the
// arguments handed on to the library.
#include "demod/fast_math.h"

#include <gtest/gtest.h>

#include "demod/phase_differentiator.h"
#include "demod/sample_bytes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace selvane::demod {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The bound the demodulators rely on.
constexpr std::int64_t kMaxUlps = 2;

// Doubles in order as integers, so that neighbours differ by one (+0 and -0
// are both 0 here; the sign of zero is checked separately).
std::int64_t ordered(double x) {
    const auto bits = std::bit_cast<std::int64_t>(x);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
}
std::int64_t ulpDistance(double a, double b) {
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// `n` neighbours on each side of x, x itself included.
std::vector<double> around(double x, int n) {
    std::vector<double> out{x};
    double up = x;
    double down = x;
    for (int i = 0; i < n; ++i) {
        up = std::nextafter(up, kInf);
        down = std::nextafter(down, -kInf);
        out.push_back(up);
        out.push_back(down);
    }
    return out;
}

struct Worst {
    std::int64_t ulps = 0;
    double at = 0.0;
    void note(std::int64_t u, double x) {
        if (u > ulps) {
            ulps = u;
            at = x;
        }
    }
};

void checkSinCos(double x, Worst& sinWorst, Worst& cosWorst) {
    double s = 0.0;
    double c = 0.0;
    fastmath::sinCos(x, s, c);
    sinWorst.note(ulpDistance(s, std::sin(x)), x);
    cosWorst.note(ulpDistance(c, std::cos(x)), x);
}

TEST(FastSinCos, WithinTwoUlpsOfTheLibraryOverTheReducedRange) {
    Worst sinWorst;
    Worst cosWorst;
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> wide(-16.0, 16.0);
    std::uniform_real_distribution<double> mixer(0.0, 6.2831853072);
    for (int i = 0; i < 500000; ++i) {
        checkSinCos(wide(rng), sinWorst, cosWorst);
        checkSinCos(mixer(rng), sinWorst, cosWorst);
    }
    // Where the results are tiny (next to the multiples of pi/2) relative
    // errors show first; the table points and the half-way points between
    // them are where the reduction changes over.
    for (int k = -10; k <= 10; ++k)
        for (double x : around(k * kPi / 2.0, 40)) checkSinCos(x, sinWorst, cosWorst);
    for (int k = 0; k <= 2 * 1024; ++k) {
        const double step = 2.0 * kPi / 1024.0;
        for (double x : around(k * step, 2)) checkSinCos(x, sinWorst, cosWorst);
        for (double x : around((k + 0.5) * step, 2)) checkSinCos(x, sinWorst, cosWorst);
    }
    // The oscillator's wrap point and the edges of the fast range.
    for (double x : {6.2831853072, 2.0 * kPi, 16.0, -16.0, 0x1p-27, -0x1p-27, 0x1p-26, 1e-300})
        for (double y : around(x, 3)) checkSinCos(y, sinWorst, cosWorst);

    EXPECT_LE(sinWorst.ulps, kMaxUlps) << "sin at " << sinWorst.at;
    EXPECT_LE(cosWorst.ulps, kMaxUlps) << "cos at " << cosWorst.at;
}

TEST(FastSinCos, ZerosAndArgumentsOutsideTheFastRangeAreTheLibrarys) {
    double s = 1.0;
    double c = 0.0;
    fastmath::sinCos(0.0, s, c);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(s), std::bit_cast<std::uint64_t>(0.0));
    EXPECT_EQ(c, 1.0);
    fastmath::sinCos(-0.0, s, c);
    EXPECT_TRUE(s == 0.0 && std::signbit(s)) << "sin(-0) is -0";
    EXPECT_EQ(c, 1.0);

    for (double x : {16.000000000000004, -17.0, 100.5, -1e6, 1e22, 5e300}) {
        fastmath::sinCos(x, s, c);
        EXPECT_EQ(s, std::sin(x)) << x;
        EXPECT_EQ(c, std::cos(x)) << x;
    }
    for (double x : {kInf, -kInf, kNaN}) {
        fastmath::sinCos(x, s, c);
        EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << x;
    }
}

void checkAtan2(double y, double x, Worst& worst) {
    const double got = fastmath::atan2(y, x);
    const double want = std::atan2(y, x);
    worst.note(ulpDistance(got, want), y / x);
    // The sign of the result is the sign of y also for zero results.
    if (want == 0.0) {
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << y << ", " << x;
    }
}

TEST(FastAtan2, WithinTwoUlpsOfTheLibraryInEveryOctant) {
    Worst worst;
    std::mt19937_64 rng(12);
    std::normal_distribution<double> sums(0.0, 3000.0);  // like the demodulators' moving sums
    std::uniform_real_distribution<double> exponent(-300.0, 300.0);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int i = 0; i < 500000; ++i) {
        checkAtan2(sums(rng), sums(rng), worst);
        // Magnitudes far apart: ratios from 1e-600 (underflow) to 1e600.
        const double y = std::pow(10.0, exponent(rng)) * (coin(rng) ? 1 : -1);
        const double x = std::pow(10.0, exponent(rng)) * (coin(rng) ? 1 : -1);
        checkAtan2(y, x, worst);
    }
    // The diagonals, where the octant changes, and the table points of the
    // ratio with the half-way points between them, in all eight octants.
    for (int j = 0; j <= 512; ++j) {
        for (double r : around(j / 512.0, 2)) {
            if (r > 1.0) continue;
            for (double sy : {1.0, -1.0})
                for (double sx : {1.0, -1.0}) {
                    checkAtan2(sy * r * 977.0, sx * 977.0, worst);
                    checkAtan2(sy * 977.0, sx * r * 977.0, worst);
                }
        }
    }
    // Subnormal and largest finite operands.
    checkAtan2(4.9e-324, 1.0, worst);
    checkAtan2(-3e-310, 2e-310, worst);
    checkAtan2(1.0, -4.9e-324, worst);
    checkAtan2(1e308, -1.5e308, worst);

    EXPECT_LE(worst.ulps, kMaxUlps) << "at y/x = " << worst.at;
}

TEST(FastAtan2, ZerosInfinitiesAndNaNAsTheLibraryGivesThem) {
    const std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 5e-324, -2.5, kInf, -kInf};
    for (double y : values) {
        for (double x : values) {
            const double got = fastmath::atan2(y, x);
            const double want = std::atan2(y, x);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
                << "atan2(" << y << ", " << x << ") = " << got << ", library " << want;
        }
    }
    EXPECT_TRUE(std::isnan(fastmath::atan2(kNaN, 1.0)));
    EXPECT_TRUE(std::isnan(fastmath::atan2(1.0, kNaN)));
    // Finite operands whose magnitudes add up beyond the largest double.
    EXPECT_EQ(fastmath::atan2(1.7e308, 1.7e308), std::atan2(1.7e308, 1.7e308));
}

TEST(FastAtan2, RunGivesTheSameDoublesAsOneAtATime) {
    // Moving sums of either sign and size, with zeros, infinities and NaN
    // at even and odd places, so that each meets the other lane of a pair.
    std::mt19937_64 rng(13);
    std::normal_distribution<double> sums(0.0, 3000.0);
    std::vector<double> y(20001);
    std::vector<double> x(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        y[i] = sums(rng);
        x[i] = sums(rng);
    }
    const std::vector<double> odd = {0.0, -0.0, kInf, -kInf, kNaN, 5e-324, 1e308};
    for (std::size_t k = 0; k < odd.size(); ++k) {
        y[100 + 7 * k] = odd[k];
        x[201 + 5 * k] = odd[k];
        y[300 + 2 * k] = x[300 + 2 * k] = odd[k];
    }
    std::vector<double> out(y.size());
    fastmath::atan2Run(y.data(), x.data(), out.data(), static_cast<int>(y.size()));
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double want = fastmath::atan2(y[i], x[i]);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(out[i])) << i;
        } else {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(want))
                << "atan2(" << y[i] << ", " << x[i] << ")";
        }
    }
}

TEST(SampleBytes, EveryByteAtEveryOffsetAndLength) {
    // Lengths around the sixteen the wide form takes at once.
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t offset : {0, 1, 15}) {
        for (std::size_t count : {0, 1, 15, 16, 17, 33, 256, 285}) {
            std::vector<int> x(count + 1, 999);
            bytesToSamples(bytes.data() + offset, x.data(), count);
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(x[i], bytes[offset + i] - 128) << offset << " " << count << " " << i;
            EXPECT_EQ(x[count], 999) << "wrote past " << count;
        }
    }
}

TEST(FixedStepOscillator, TurnsTheAnchorToWithinTwoToTheMinus47OfTheLibrary) {
    // Runs of every length the path takes, through many wraps of the phase,
    // from phases on the circle and one far outside it; the phase must
    // advance by the very same doubles as sample by sample.
    using Path = FastPhasePath<800, 15, 23, 10>;
    constexpr double kStep = 0.22252947963;
    constexpr auto kSteps = OscillatorSteps<Path::kLongestRun>::make(kStep);
    std::vector<double> inPhase(Path::kLongestRun);
    std::vector<double> quadrature(Path::kLongestRun);
    const PhaseRings rings{inPhase, quadrature, {}, {}};
    double worst = 0.0;
    for (double start : {0.0, 3.0, 6.2831853072, 40.0}) {
        double fast = start;
        double plain = start;
        double fused = start;
        std::mt19937_64 rng(17);
        for (int run = 0; run < 20000; ++run) {
            const int m = 1 + static_cast<int>(rng() % Path::kLongestRun);
            double s[Path::kLongestRun];
            double c[Path::kLongestRun];
            double phase[Path::kLongestRun];
            for (int i = 0; i < m; ++i) {
                phase[i] = plain;
                plain = plain + kStep;
                if (plain > kMixTwoPi) plain = plain - kMixTwoPi;
            }
            // The products written straight to the rings are x times the
            // turned cosine and sine, to the last bit, x of either sign.
            const double before = fast;
            int x[Path::kLongestRun];
            for (int i = 0; i < m; ++i) x[i] = static_cast<int>(rng() % 256) - 128;
            Path::mixProducts(rings, 0, x, m, fused, kStep, kSteps);
            Path::mix(s, c, m, fast, kStep, kSteps);
            ASSERT_EQ(fast, plain) << "run " << run;
            ASSERT_EQ(fused, fast) << "run " << run << " from " << before;
            for (int i = 0; i < m; ++i) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(inPhase[i]),
                          std::bit_cast<std::uint64_t>(x[i] * c[i]));
                ASSERT_EQ(std::bit_cast<std::uint64_t>(quadrature[i]),
                          std::bit_cast<std::uint64_t>(x[i] * s[i]));
            }
            for (int i = 0; i < m; ++i) {
                worst = std::max(worst, std::fabs(s[i] - std::sin(phase[i])));
                worst = std::max(worst, std::fabs(c[i] - std::cos(phase[i])));
            }
        }
    }
    EXPECT_LE(worst, 0x1p-47);
    EXPECT_GT(worst, 0.0);  // the turned values are not the library's own
}

}  // namespace
}  // namespace selvane::demod
