#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <random>
#include <vector>

#include "goertzel.h"
#include "siggen/dsc.h"
#include "siggen/dsp.h"
#include "siggen/timeline.h"

namespace sg = selvane::siggen;
using selvane::siggen::test::goertzel;

namespace {

constexpr double kFs = 48000.0;

// Frequency of the strongest component within +-range of `guess`, 0.02 Hz steps.
double peakNear(const std::vector<float>& x, double guess, double range = 4.0) {
    double best = guess;
    double bestPower = -1.0;
    for (double f = guess - range; f <= guess + range; f += 0.02) {
        const double p = goertzel(x, 0, x.size(), f);
        if (p > bestPower) {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

std::vector<float> render(const sg::FskSignal& s, double start, std::size_t n) {
    std::vector<float> out(n, 0.0f);
    s.addTo(out.data(), n, 0, start);
    return out;
}

std::vector<float> steady(const sg::FskParams& p, std::uint8_t bit, double seconds) {
    const auto bits = static_cast<std::size_t>(seconds * p.baud);
    sg::FskSignal s(std::vector<std::uint8_t>(bits, bit), p);
    return render(s, 0.0, static_cast<std::size_t>(seconds * kFs));
}

// Mean power per hertz-band of a stretch of audio between f1 and f2, from a
// Hann-windowed averaged periodogram, scaled so that the result is the power
// of the signal inside [f1, f2].
double bandPower(const std::vector<float>& x, double f1, double f2) {
    constexpr std::size_t n = 8192;
    std::vector<double> w(n);
    double wss = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = 0.5 - 0.5 * std::cos(2.0 * sg::kPi * static_cast<double>(i) / n);
        wss += w[i] * w[i];
    }
    double sum = 0.0;
    int segments = 0;
    for (std::size_t start = 0; start + n <= x.size(); start += n / 2) {
        std::vector<std::complex<double>> buf(n);
        for (std::size_t i = 0; i < n; ++i) buf[i] = w[i] * x[start + i];
        sg::fft(buf);
        for (std::size_t k = 1; k < n / 2; ++k) {
            const double f = static_cast<double>(k) * kFs / n;
            if (f >= f1 && f < f2) sum += 2.0 * std::norm(buf[k]) / (wss * n);
        }
        ++segments;
    }
    return sum / segments;
}

}  // namespace

TEST(Fft, MatchesDirectTransformAndInverts) {
    std::mt19937_64 rng(7);
    std::normal_distribution<double> g;
    std::vector<std::complex<double>> x(64);
    for (auto& v : x) v = {g(rng), g(rng)};
    auto y = x;
    sg::fft(y);
    for (std::size_t k = 0; k < x.size(); ++k) {
        std::complex<double> d = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n)
            d += x[n] * std::polar(1.0, -2.0 * sg::kPi * static_cast<double>(k * n) / 64.0);
        EXPECT_NEAR(std::abs(y[k] - d), 0.0, 1e-9) << k;
    }
    sg::fft(y, true);
    for (std::size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(std::abs(y[n] - x[n]), 0.0, 1e-12);
    std::vector<std::complex<double>> bad(48);
    EXPECT_THROW(sg::fft(bad), std::invalid_argument);
}

TEST(FskTones, MeasuredFrequenciesOfEveryBandAndSense) {
    struct Case {
        sg::DscBand band;
        sg::ToneOptions tones;
        double b;
        double y;
    };
    const Case cases[] = {
        {sg::DscBand::Vhf, {}, 2100.0, 1300.0},
        {sg::DscBand::MfHf, {1700.0, false}, 1615.0, 1785.0},
        {sg::DscBand::MfHf, {1700.0, true}, 1785.0, 1615.0},
        {sg::DscBand::MfHf, {1000.0, false}, 915.0, 1085.0},
    };
    for (const auto& c : cases) {
        const auto p = sg::dscTones(c.band, c.tones);
        const auto xb = steady(p, 0, 2.0);
        const auto xy = steady(p, 1, 2.0);
        EXPECT_NEAR(peakNear(xb, c.b), c.b, 1.0);
        EXPECT_NEAR(peakNear(xy, c.y), c.y, 1.0);
        // And the other tone is absent from each.
        EXPECT_LT(goertzel(xb, 0, xb.size(), c.y), 1e-4 * goertzel(xb, 0, xb.size(), c.b));
        EXPECT_LT(goertzel(xy, 0, xy.size(), c.b), 1e-4 * goertzel(xy, 0, xy.size(), c.y));
    }
}

TEST(FskTones, OffsetAndDriftMoveBothTones) {
    auto p = sg::dscTones(sg::DscBand::MfHf);
    p.offsetHz = 23.0;
    EXPECT_NEAR(peakNear(steady(p, 0, 2.0), 1638.0), 1638.0, 1.0);
    EXPECT_NEAR(peakNear(steady(p, 1, 2.0), 1808.0), 1808.0, 1.0);
    // A drift of 10 Hz/s: the first and last 0.5 s of a 4 s tone sit 35 Hz apart.
    p.offsetHz = 0.0;
    p.driftHzPerSecond = 10.0;
    const auto x = steady(p, 0, 4.0);
    const std::vector<float> head(x.begin(), x.begin() + 24000);
    const std::vector<float> tail(x.end() - 24000, x.end());
    EXPECT_NEAR(peakNear(head, 1617.5, 6.0), 1617.5, 1.5);
    EXPECT_NEAR(peakNear(tail, 1652.5, 6.0), 1652.5, 1.5);
}

TEST(FskModulator, PhaseIsContinuousAcrossElementBoundaries) {
    for (const auto band : {sg::DscBand::Vhf, sg::DscBand::MfHf}) {
        auto p = sg::dscTones(band);
        p.amplitude = 1.0;
        std::vector<std::uint8_t> bits;
        for (int i = 0; i < 200; ++i) bits.push_back(static_cast<std::uint8_t>((i * 7 / 3) & 1));
        sg::FskSignal s(bits, p);
        const auto x = render(s, 0.3 / kFs, static_cast<std::size_t>(s.duration() * kFs));
        // A sine of frequency f never moves more than 2 sin(pi f / fs) between
        // samples; a phase jump at a boundary would.
        const double fmax = std::max(p.toneB, p.toneY);
        const double limit = 2.0 * std::sin(sg::kPi * fmax / kFs) + 1e-6;
        double worst = 0.0;
        for (std::size_t n = 1; n < x.size(); ++n)
            worst = std::max(worst, static_cast<double>(std::fabs(x[n] - x[n - 1])));
        EXPECT_LE(worst, limit);
        EXPECT_GT(worst, 0.8 * limit);  // the bound is not vacuous
    }
}

TEST(FskModulator, ElementsComeOutInOrderOnTheRightTones) {
    // Build a real call, modulate it, and read the elements back by comparing
    // the two tones in each element: this checks bit order and tone sense.
    sg::DscCall c;
    c.address = "002320001";
    c.self = "235012345";
    auto m = sg::buildMessage(c);
    m.push_back(sg::checkCharacter(m));
    const auto t = sg::buildTransmission(m, {.dotBits = 20});
    for (const auto& [band, inverted] :
         {std::pair{sg::DscBand::Vhf, false}, std::pair{sg::DscBand::MfHf, false},
          std::pair{sg::DscBand::MfHf, true}}) {
        const auto p = sg::dscTones(band, {1700.0, inverted});
        sg::FskSignal s(t.bits, p);
        const double start = 0.37 / kFs;  // fractional start
        const auto x = render(s, start, static_cast<std::size_t>(s.duration() * kFs) + 2);
        const double spb = kFs / p.baud;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < t.bits.size(); ++i) {
            const auto b0 =
                static_cast<std::size_t>(std::ceil(static_cast<double>(i) * spb + 0.37));
            const auto len = static_cast<std::size_t>(spb) - 1;
            const bool y = goertzel(x, b0, len, p.toneY) > goertzel(x, b0, len, p.toneB);
            wrong += (y ? 1u : 0u) != t.bits[i] ? 1u : 0u;
        }
        EXPECT_EQ(wrong, 0u) << "band " << static_cast<int>(band) << " inverted " << inverted;
    }
}

TEST(FskModulator, FractionalStartDelaysThePhase) {
    const auto p = sg::dscTones(sg::DscBand::Vhf);
    sg::FskSignal s(std::vector<std::uint8_t>(120, 0), p);
    const auto a = render(s, 0.0, 4800);
    const auto b = render(s, 0.25 / kFs, 4800);
    auto phaseOf = [&](const std::vector<float>& x) {
        std::complex<double> acc = 0.0;
        for (std::size_t n = 1000; n < 3000; ++n)
            acc += static_cast<double>(x[n]) *
                   std::polar(1.0, -2.0 * sg::kPi * 2100.0 * static_cast<double>(n) / kFs);
        return std::arg(acc);
    };
    double d = phaseOf(a) - phaseOf(b);
    d = std::remainder(d, 2.0 * sg::kPi);
    EXPECT_NEAR(d, 2.0 * sg::kPi * 2100.0 * 0.25 / kFs, 0.005);
}

TEST(Noise, ReceiverShapedPowerMatchesRequestInBand) {
    for (const double power : {1e-2, 1e-4}) {
        sg::NoiseSource n(sg::NoiseShape::Receiver, power, 42);
        std::vector<float> x(1 << 20, 0.0f);
        n.addTo(x.data(), x.size());
        const double inBand = bandPower(x, 300.0, 3300.0);
        EXPECT_NEAR(10.0 * std::log10(inBand / power), 0.0, 0.5);
        // Little outside the receiver's passband.
        EXPECT_LT(bandPower(x, 0.0, 200.0), 1e-3 * inBand);
        EXPECT_LT(bandPower(x, 3450.0, 24000.0), 1e-3 * inBand);
    }
}

TEST(Noise, WhiteNoiseHoldsTheStatedPowerInEvery3kHz) {
    sg::NoiseSource n(sg::NoiseShape::White, 1e-3, 3);
    std::vector<float> x(1 << 20, 0.0f);
    n.addTo(x.data(), x.size());
    EXPECT_NEAR(10.0 * std::log10(bandPower(x, 300.0, 3300.0) / 1e-3), 0.0, 0.5);
    EXPECT_NEAR(10.0 * std::log10(bandPower(x, 12000.0, 15000.0) / 1e-3), 0.0, 0.5);
}

TEST(Noise, SeedReproducesAndChunkingDoesNotMatter) {
    std::vector<float> a(50000, 0.0f);
    std::vector<float> b(50000, 0.0f);
    std::vector<float> c(50000, 0.0f);
    sg::NoiseSource na(sg::NoiseShape::Receiver, 1e-3, 9);
    sg::NoiseSource nb(sg::NoiseShape::Receiver, 1e-3, 9);
    sg::NoiseSource nc(sg::NoiseShape::Receiver, 1e-3, 10);
    na.addTo(a.data(), a.size());
    // Uneven chunks across the filter's internal block boundaries.
    for (std::size_t pos = 0, step = 1; pos < b.size(); pos += step, step = step * 3 + 1)
        nb.addTo(b.data() + pos, std::min(step, b.size() - pos));
    nc.addTo(c.data(), c.size());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(TimelineTest, SnrIsSignalOverNoiseIn3kHz) {
    for (const double snr : {0.0, 10.0}) {
        auto p = sg::dscTones(sg::DscBand::MfHf);
        p.amplitude = 0.2;
        sg::NoiseOptions no{sg::NoiseShape::Receiver, snr, 0.5 * 0.2 * 0.2, 5};
        sg::NoiseOptions quiet = no;
        quiet.shape = sg::NoiseShape::None;
        std::vector<std::uint8_t> bits(2000);
        for (std::size_t i = 0; i < bits.size(); ++i)
            bits[i] = static_cast<std::uint8_t>(i % 3 == 0);
        sg::Timeline noisy(no);
        sg::Timeline clean(quiet);
        noisy.add(sg::FskSignal(bits, p), 0.1);
        clean.add(sg::FskSignal(bits, p), 0.1);
        const auto x = noisy.renderAll();
        const auto s = clean.renderAll();
        ASSERT_EQ(x.size(), s.size());
        std::vector<float> noiseOnly(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) noiseOnly[i] = x[i] - s[i];
        const double sigPower = bandPower(s, 300.0, 3300.0);
        const double noisePower = bandPower(noiseOnly, 300.0, 3300.0);
        EXPECT_NEAR(10.0 * std::log10(sigPower / noisePower), snr, 0.5) << snr;
    }
}

TEST(TimelineTest, DurationsAndSeveralTransmissions) {
    auto p = sg::dscTones(sg::DscBand::Vhf);
    p.amplitude = 0.5;
    sg::Timeline t({});
    t.add(sg::FskSignal(std::vector<std::uint8_t>(1200, 0), p), 0.5);  // 1 s
    t.add(sg::FskSignal(std::vector<std::uint8_t>(600, 1), p), 2.0);   // 0.5 s
    EXPECT_DOUBLE_EQ(t.duration(), 2.5);
    t.setDuration(3.0);
    EXPECT_EQ(t.sampleCount(), 144000);
    std::vector<float> x;
    std::vector<float> chunk(7000);
    while (std::size_t got = t.renderNext(chunk.data(), chunk.size()))
        x.insert(x.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
    ASSERT_EQ(x.size(), 144000u);
    auto energy = [&](double a, double b) {
        double e = 0.0;
        for (auto n = static_cast<std::size_t>(a * kFs); n < static_cast<std::size_t>(b * kFs); ++n)
            e += x[n] * x[n];
        return e;
    };
    EXPECT_EQ(energy(0.0, 0.5), 0.0);
    EXPECT_EQ(energy(1.5, 2.0), 0.0);
    EXPECT_EQ(energy(2.5, 3.0), 0.0);
    EXPECT_NEAR(energy(0.5, 1.5), 0.125 * 48000, 0.125 * 48000 * 0.01);
    EXPECT_NEAR(energy(2.0, 2.5), 0.125 * 24000, 0.125 * 24000 * 0.01);
    EXPECT_GT(goertzel(x, 24000, 48000, 2100.0), 100.0 * goertzel(x, 24000, 48000, 1300.0));
    EXPECT_GT(goertzel(x, 96000, 24000, 1300.0), 100.0 * goertzel(x, 96000, 24000, 2100.0));
}

TEST(TimelineTest, RingSpansOfTheTwoBands) {
    EXPECT_NEAR(sg::ringSpanSeconds(sg::DscBand::Vhf), 0.8333, 1e-3);
    EXPECT_DOUBLE_EQ(sg::ringSpanSeconds(sg::DscBand::MfHf), 10.0);
}
