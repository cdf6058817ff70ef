// Transmitter impairments of the FSK modulator: tones of unequal level and a
// bit rate off its nominal value.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "goertzel.h"
#include "siggen/dsp.h"
#include "siggen/timeline.h"

namespace sg = selvane::siggen;
using selvane::siggen::test::amplitudeAt;

namespace {

constexpr double kFs = 48000.0;

std::vector<float> render(const sg::FskSignal& s, double start) {
    const auto n = static_cast<std::size_t>(std::ceil((start + s.duration()) * kFs)) + 100;
    std::vector<float> out(n, 0.0f);
    s.addTo(out.data(), n, 0, start);
    return out;
}

std::vector<std::uint8_t> randomBits(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bits(n);
    for (auto& b : bits) b = static_cast<std::uint8_t>(rng() & 1u);
    return bits;
}

// Elements read back by comparing the two tones over each element, the
// elements taken to be 1/baud long from `start`; returns how many disagree.
std::size_t misreadElements(const std::vector<float>& x, const std::vector<std::uint8_t>& bits,
                            const sg::FskParams& p, double baud, double start) {
    const double spb = kFs / baud;
    const auto len = static_cast<std::size_t>(spb * 0.8);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const auto b0 =
            static_cast<std::size_t>(std::ceil(start * kFs + (static_cast<double>(i) + 0.1) * spb));
        if (b0 + len > x.size()) {
            ++wrong;
            continue;
        }
        const bool y = amplitudeAt(x, b0, len, p.toneY) > amplitudeAt(x, b0, len, p.toneB);
        wrong += (y ? 1u : 0u) != bits[i] ? 1u : 0u;
    }
    return wrong;
}

}  // namespace

TEST(ToneLevels, YElementLevelReadsBackAndOnlyTheAmplitudeSteps) {
    for (const auto band : {sg::DscBand::Vhf, sg::DscBand::MfHf}) {
        for (const double levelY : {-4.0, 4.0}) {
            auto p = sg::dscTones(band);
            p.amplitude = 0.25;
            p.levelYdB = levelY;
            // Long runs of each element for the level measurement.
            const auto run = static_cast<std::size_t>(p.baud / 2.0);  // 0.5 s
            std::vector<std::uint8_t> bits(run, 0);
            bits.insert(bits.end(), run, 1);
            const sg::FskSignal s(bits, p);
            const auto x = render(s, 0.0);
            const std::size_t half = static_cast<std::size_t>(0.5 * kFs);
            const std::size_t skip = 2400;  // keep clear of the step
            const double b = amplitudeAt(x, skip, half - 2 * skip, p.toneB);
            const double y = amplitudeAt(x, half + skip, half - 2 * skip, p.toneY);
            EXPECT_NEAR(20.0 * std::log10(b / 0.25), 0.0, 0.2) << "B keeps the stated peak";
            EXPECT_NEAR(20.0 * std::log10(y / b), levelY, 0.2)
                << "band " << static_cast<int>(band) << " level " << levelY;

            // Random elements: sample by sample the signal is the equal-level
            // continuous-phase signal with the Y elements scaled, so the phase
            // runs on exactly as before and only the amplitude steps.
            const auto mixed = randomBits(300, 11);
            auto flat = p;
            flat.levelYdB = 0.0;
            const double start = 0.4 / kFs;
            const auto a = render(sg::FskSignal(mixed, p), start);
            const auto ref = render(sg::FskSignal(mixed, flat), start);
            const double gain = std::pow(10.0, levelY / 20.0);
            double worst = 0.0;
            std::size_t scaled = 0;
            for (std::size_t n = 0; n < a.size(); ++n) {
                const double t = (static_cast<double>(n) - start * kFs) / kFs;
                const auto k = static_cast<std::size_t>(std::max(0.0, t * p.baud));
                const double g = k < mixed.size() && mixed[k] ? gain : 1.0;
                worst = std::max(worst, std::fabs(static_cast<double>(a[n]) - g * ref[n]));
                scaled += g != 1.0 ? 1u : 0u;
            }
            EXPECT_LT(worst, 1e-6);
            EXPECT_GT(scaled, a.size() / 3);  // the comparison did cover Y elements
        }
    }
}

TEST(BitRateError, ScaledBurstHasTheScaledDurationAndElementBoundaries) {
    struct Case {
        sg::DscBand band;
        double factor;
        std::size_t bits;
    };
    // Over the burst the boundaries move by more than a whole element, so
    // reading it with the nominal timing must fail.
    for (const Case c :
         {Case{sg::DscBand::Vhf, 1.0 + 100e-6, 12000}, Case{sg::DscBand::Vhf, 1.0 - 100e-6, 12000},
          Case{sg::DscBand::MfHf, 1.005, 600}, Case{sg::DscBand::MfHf, 0.995, 600}}) {
        auto p = sg::dscTones(c.band);
        const double nominal = p.baud;
        p.baud *= c.factor;
        const auto bits = randomBits(c.bits, 5);
        const double start = 0.25 + 0.3 / kFs;

        sg::Timeline t({});
        t.add(sg::FskSignal(bits, p), start);
        const double expected = static_cast<double>(c.bits) / (nominal * c.factor);
        EXPECT_NEAR(t.duration(), start + expected, 1e-9);
        EXPECT_EQ(t.sampleCount(),
                  static_cast<std::int64_t>(std::ceil((start + expected) * kFs - 1e-9)));
        const auto x = t.renderAll();

        // The last sample of the burst is where the scaled duration puts it.
        std::size_t last = 0;
        for (std::size_t n = 0; n < x.size(); ++n)
            if (x[n] != 0.0f) last = n;
        EXPECT_NEAR(static_cast<double>(last), (start + expected) * kFs, 1.0);

        EXPECT_EQ(misreadElements(x, bits, p, nominal * c.factor, start), 0u)
            << "factor " << c.factor;
        EXPECT_GT(misreadElements(x, bits, p, nominal, start), c.bits / 20)
            << "the nominal rate should not fit, factor " << c.factor;
    }
}
