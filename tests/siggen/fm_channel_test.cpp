// The FM voice channel: a linear path at high carrier-to-noise ratio, audio
// noise that follows the CNR above threshold and clicks below it.
#include "siggen/fm_channel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "goertzel.h"
#include "siggen/dsp.h"
#include "siggen/timeline.h"

namespace sg = selvane::siggen;
using selvane::siggen::test::amplitudeAt;

namespace {

constexpr double kFs = 48000.0;
constexpr double kNoNoise = std::numeric_limits<double>::infinity();

// Frequency of the strongest component within +-range of `guess`.
double peakNear(const std::vector<float>& x, std::size_t begin, std::size_t len, double guess,
                double range) {
    double best = guess;
    double bestAmp = -1.0;
    for (double f = guess - range; f <= guess + range; f += 0.1) {
        const double a = amplitudeAt(x, begin, len, f);
        if (a > bestAmp) {
            bestAmp = a;
            best = f;
        }
    }
    return best;
}

std::vector<float> runChannel(const std::vector<float>& in, double cnrDb, std::uint64_t seed = 1) {
    sg::FmChannelOptions o;
    o.cnrDb = cnrDb;
    o.seed = seed;
    sg::FmChannel ch(o);
    std::vector<float> out(in.size());
    ch.process(in.data(), out.data(), in.size());
    return out;
}

// One second of VHF DSC: half a second of B (2100 Hz), then half of Y
// (1300 Hz), at the generator's nominal level, with the channel's latency
// of silence after it so that all of it comes out.
std::vector<float> dscTonePair(std::size_t tail) {
    const auto p = sg::dscTones(sg::DscBand::Vhf);
    std::vector<std::uint8_t> bits(600, 0);
    bits.insert(bits.end(), 600, 1);
    sg::Timeline t({});
    t.add(sg::FskSignal(bits, p), 0.0);
    t.setDuration(1.0 + static_cast<double>(tail) / kFs);
    return t.renderAll();
}

// Random DSC elements, 1.5 s.
std::vector<float> dscElements(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bits(1800);
    for (auto& b : bits) b = static_cast<std::uint8_t>(rng() & 1u);
    sg::Timeline t({});
    t.add(sg::FskSignal(bits, sg::dscTones(sg::DscBand::Vhf)), 0.0);
    return t.renderAll();
}

struct Residual {
    double snrDb;     // clean output over the added noise
    double kurtosis;  // of the added noise; 3 for Gaussian noise
    std::size_t beyondFiveRms;
};

// Compares the channel at `cnrDb` with the same channel without noise,
// skipping the start-up of its filters.
Residual residual(const std::vector<float>& in, double cnrDb, std::size_t skip) {
    const auto clean = runChannel(in, kNoNoise);
    const auto noisy = runChannel(in, cnrDb);
    double ps = 0.0;
    double pn = 0.0;
    double m4 = 0.0;
    for (std::size_t n = skip; n < in.size(); ++n) {
        const double e = noisy[n] - clean[n];
        ps += clean[n] * clean[n];
        pn += e * e;
        m4 += e * e * e * e;
    }
    const auto count = static_cast<double>(in.size() - skip);
    const double var = pn / count;
    std::size_t beyond = 0;
    for (std::size_t n = skip; n < in.size(); ++n)
        if (std::fabs(noisy[n] - clean[n]) > 5.0 * std::sqrt(var)) ++beyond;
    return {10.0 * std::log10(ps / pn), m4 / count / (var * var), beyond};
}

}  // namespace

TEST(FmChannel, HighCnrKeepsTonesFrequenciesAndLevels) {
    const std::size_t lag = sg::FmChannel({}).latency();
    const auto in = dscTonePair(lag);
    const auto out = runChannel(in, 40.0);
    const std::size_t len = 19200;  // 0.4 s inside each half
    const std::size_t bStart = lag + 2400;
    const std::size_t yStart = lag + 26400;
    EXPECT_NEAR(peakNear(out, bStart, len, 2100.0, 10.0), 2100.0, 0.5);
    EXPECT_NEAR(peakNear(out, yStart, len, 1300.0, 10.0), 1300.0, 0.5);
    const double b = amplitudeAt(out, bStart, len, 2100.0);
    const double y = amplitudeAt(out, yStart, len, 1300.0);
    // Same level in as out, so pre- and de-emphasis cancel.
    EXPECT_NEAR(20.0 * std::log10(b / 0.3), 0.0, 0.5);
    EXPECT_NEAR(20.0 * std::log10(y / b), 0.0, 1.0);
    // The tones sit where the input had them, latency() later: nothing of
    // the B tone in the Y half and the other way round.
    EXPECT_LT(amplitudeAt(out, yStart, len, 2100.0), 0.01 * b);
    EXPECT_LT(amplitudeAt(out, bStart, len, 1300.0), 0.01 * y);
}

TEST(FmChannel, WithoutNoiseTheOutputIsTheInputDelayedByTheLatency) {
    // Two tones inside the audio band, so the band-pass leaves them alone.
    std::vector<float> in(36000);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const double t = static_cast<double>(n) / kFs;
        in[n] = static_cast<float>(0.15 * std::sin(2.0 * sg::kPi * 1300.0 * t) +
                                   0.15 * std::sin(2.0 * sg::kPi * 2100.0 * t + 1.0));
    }
    for (const bool emphasis : {true, false}) {
        sg::FmChannelOptions o;
        o.cnrDb = kNoNoise;
        o.preEmphasis = emphasis;
        sg::FmChannel ch(o);
        std::vector<float> out(in.size());
        ch.process(in.data(), out.data(), in.size());
        const std::size_t lag = ch.latency();
        ASSERT_LT(lag + 5000, in.size());
        double err = 0.0;
        double pow = 0.0;
        for (std::size_t n = 3000; n + lag < in.size(); ++n) {
            const double d = out[n + lag] - in[n];
            err += d * d;
            pow += in[n] * in[n];
        }
        EXPECT_GT(10.0 * std::log10(pow / err), 50.0) << "emphasis " << emphasis;
    }
}

TEST(FmChannel, AudioSnrFollowsCnrAboveThresholdAndClicksBelowIt) {
    const auto in = dscElements(21);
    const std::size_t skip = sg::FmChannel({}).latency() + 2000;
    const Residual r15 = residual(in, 15.0, skip);
    const Residual r25 = residual(in, 25.0, skip);
    const Residual r35 = residual(in, 35.0, skip);
    // Above threshold the audio noise is Gaussian and falls dB for dB with
    // the carrier-to-noise ratio.
    EXPECT_NEAR(r25.snrDb - r15.snrDb, 10.0, 1.5);
    EXPECT_NEAR(r35.snrDb - r25.snrDb, 10.0, 1.5);
    for (const Residual& r : {r15, r25, r35}) EXPECT_NEAR(r.kurtosis, 3.0, 0.3);
    EXPECT_GT(r15.snrDb, 15.0);  // FM gains over the carrier-to-noise ratio here

    // Below threshold the phasor now and then circles the origin: impulses
    // that Gaussian noise of the same power would almost never produce
    // (beyond five times the RMS: about 3 in 10^7 samples each side).
    const Residual r6 = residual(in, 6.0, skip);
    EXPECT_GT(r6.kurtosis, 8.0);
    EXPECT_GT(r6.beyondFiveRms, 100u);
    EXPECT_LT(r6.snrDb, r15.snrDb - 9.0);  // worse than dB for dB
}

TEST(FmChannel, SeedReproducesAndCallSizesDoNotMatter) {
    const auto in = dscElements(4);
    const auto whole = runChannel(in, 10.0, 7);
    // Uneven calls, processed in place, across the filters' block boundaries.
    sg::FmChannelOptions o;
    o.cnrDb = 10.0;
    o.seed = 7;
    sg::FmChannel ch(o);
    std::vector<float> pieces = in;
    for (std::size_t pos = 0, step = 1; pos < pieces.size(); pos += step, step = step * 3 + 1)
        ch.process(pieces.data() + pos, pieces.data() + pos, std::min(step, pieces.size() - pos));
    EXPECT_EQ(whole, pieces);
    EXPECT_NE(whole, runChannel(in, 10.0, 8));
}

TEST(FmChannel, RejectsUnusableSettings) {
    sg::FmChannelOptions o;
    o.noiseBandwidthHz = 0.0;
    EXPECT_THROW(sg::FmChannel{o}, std::invalid_argument);
    o = {};
    o.peakDeviationHz = 30000.0;
    EXPECT_THROW(sg::FmChannel{o}, std::invalid_argument);
    o = {};
    o.cnrDb = std::nan("");
    EXPECT_THROW(sg::FmChannel{o}, std::invalid_argument);
}

TEST(BlockFilter, ComplexAndRealFormsMatchDirectConvolutionDelayedByTheirBlocks) {
    std::mt19937 rng(2);
    std::normal_distribution<double> g;
    std::vector<double> taps(31);
    for (auto& t : taps) t = g(rng);
    std::vector<std::complex<double>> in(1000);
    for (auto& v : in) v = {g(rng), g(rng)};
    // Direct convolution of the input delayed by `delay` samples.
    auto direct = [&](std::size_t n, std::size_t delay) {
        std::complex<double> want = 0.0;
        if (n < delay) return want;
        const std::size_t m = n - delay;
        for (std::size_t k = 0; k < taps.size() && k <= m; ++k) want += taps[k] * in[m - k];
        return want;
    };

    sg::BlockFilter f(taps, 128);
    ASSERT_EQ(f.blockLength(), 98u);
    EXPECT_EQ(f.latency(), 98u + 15u);
    std::vector<std::complex<double>> out(in.size());
    for (std::size_t pos = 0, step = 1; pos < in.size(); pos += step, step = step * 2 + 1)
        f.process(in.data() + pos, out.data() + pos, std::min(step, in.size() - pos));
    double worst = 0.0;
    for (std::size_t n = 0; n < in.size(); ++n)
        worst = std::max(worst, std::abs(out[n] - direct(n, 98)));
    EXPECT_LT(worst, 1e-9);

    // The real form on the real parts: two blocks of delay.
    sg::RealBlockFilter r(taps, 128);
    EXPECT_EQ(r.latency(), 2u * 98u + 15u);
    std::vector<double> re(in.size());
    for (std::size_t n = 0; n < in.size(); ++n) re[n] = in[n].real();
    for (std::size_t pos = 0, step = 1; pos < re.size(); pos += step, step = step * 2 + 1)
        r.process(re.data() + pos, re.data() + pos, std::min(step, re.size() - pos));
    worst = 0.0;
    for (std::size_t n = 0; n < in.size(); ++n)
        worst = std::max(worst, std::fabs(re[n] - direct(n, 2 * 98).real()));
    EXPECT_LT(worst, 1e-9);
}
