// The coherent DGPS receiver's kernel: its fast form against the
// straightforward one, and bits, frequency and bit clock taken up from
// generated MSK bursts, clean and weak, on and off the centre.
#include "demod/coherent_msk_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "siggen/dsp.h"
#include "siggen/timeline.h"
#include "siggen/wav.h"
#include "test_signals.h"

namespace selvane::demod {
namespace {

struct MskCase {
    const char* name;
    double rate;    // bit/s
    double offset;  // Hz
    double snr;     // dB in 3 kHz
    double start;   // bits of delay beyond the half second of noise
    int maxErrors;  // in bits 300.. of 1500
};

void PrintTo(const MskCase& c, std::ostream* os) {
    *os << c.name;
}

struct Burst {
    std::vector<std::uint8_t> bits;
    std::vector<std::uint8_t> audio;
};

// Random bits after half a second of receiver noise, as 8-bit samples.
Burst mskBurst(const MskCase& c, int count, std::uint64_t seed) {
    Burst b;
    std::mt19937_64 rng(seed);
    for (int i = 0; i < count; ++i) b.bits.push_back(static_cast<std::uint8_t>(rng() & 1));
    siggen::NoiseOptions noise;
    noise.shape = siggen::NoiseShape::Receiver;
    noise.snrDb = c.snr;
    noise.seed = seed;
    siggen::Timeline timeline(noise);
    siggen::FskParams p = siggen::mskTones(c.rate, 1700.0);
    p.offsetHz = c.offset;
    const double start = 0.5 + c.start / c.rate;
    timeline.add(siggen::FskSignal(b.bits, p), start);
    timeline.setDuration(start + count / c.rate + 0.05);
    for (float x : timeline.renderAll()) b.audio.push_back(siggen::toUnsigned8(x));
    return b;
}

struct KernelRun {
    std::vector<double> decisions;
    double offset = 0.0;
};

KernelRun runKernel(const MskCase& c, const std::vector<std::uint8_t>& audio, bool reference) {
    CoherentMskKernel k(c.rate, 1700.0);
    KernelRun r;
    r.decisions = test::kernelDecisions(k, audio, reference);
    r.offset = k.trackedOffset();
    return r;
}

// A positive decision is a 1 (the signal above the centre).
int bitErrors(const KernelRun& r, const std::vector<std::uint8_t>& bits, std::size_t from) {
    return test::bitErrorsAtBestShift(r.decisions, bits, from, 4, 1);
}

class CoherentKernel : public ::testing::TestWithParam<MskCase> {};

TEST_P(CoherentKernel, FastFormMatchesTheStraightforwardForm) {
    const MskCase& c = GetParam();
    const Burst b = mskBurst(c, 400, 7);
    const KernelRun fast = runKernel(c, b.audio, false);
    const KernelRun ref = runKernel(c, b.audio, true);
    ASSERT_EQ(fast.decisions.size(), ref.decisions.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < ref.decisions.size(); ++i) {
        ASSERT_NEAR(fast.decisions[i], ref.decisions[i], 1e-6) << "decision " << i;
        largest = std::max(largest, std::fabs(ref.decisions[i]));
    }
    EXPECT_GT(largest, 50.0);
    EXPECT_NEAR(fast.offset, ref.offset, 1e-7);
}

// Bits come out right once carrier, frequency and clock are taken up, and
// the followed offset is the signal's.
TEST_P(CoherentKernel, FollowsCarrierClockAndFrequency) {
    const MskCase& c = GetParam();
    const Burst b = mskBurst(c, 1500, 11);
    const KernelRun r = runKernel(c, b.audio, false);
    EXPECT_LE(bitErrors(r, b.bits, 300), c.maxErrors);
    EXPECT_NEAR(r.offset, c.offset, 1.0);
}

// A recording played as a file starts with its header read as samples: a
// click far above the noise. The frequency must not walk off on it before
// the carrier comes, or the first frame is lost while the loops pull back.
TEST(CoherentKernelStart, AClickInTheFirstSamplesLeavesTheFrequencyAndTheFirstBitsAlone) {
    for (const double rate : {100.0, 200.0}) {
        const MskCase c{"click", rate, 0.0, 20.0, 0.0, 0};
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            const Burst b = mskBurst(c, 120, seed);
            std::vector<std::uint8_t> audio = siggen::wavHeader(
                siggen::WavFormat::Unsigned8, static_cast<std::uint32_t>(b.audio.size()));
            audio.insert(audio.end(), b.audio.begin(), b.audio.end());
            const KernelRun r = runKernel(c, audio, false);
            // A frame's first word comes some 30 bits into a transmission.
            EXPECT_EQ(bitErrors(r, b.bits, 30), 0) << rate << " bit/s, seed " << seed;
            EXPECT_NEAR(r.offset, 0.0, 1.0) << rate << " bit/s, seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoherentKernel,
    ::testing::Values(MskCase{"clean_100", 100.0, 0.0, 30.0, 0.0, 0},
                      MskCase{"clean_200_half_bit_late", 200.0, 0.0, 30.0, 0.5, 0},
                      MskCase{"up_10Hz_100", 100.0, 10.0, 20.0, 0.3, 0},
                      MskCase{"down_10Hz_200", 200.0, -10.0, 20.0, 0.7, 0},
                      MskCase{"down_15Hz_100", 100.0, -15.0, 20.0, 0.2, 0},
                      // Eb/N0 10.3 dB: 1e-5 of the bits ideally.
                      MskCase{"weak_100", 100.0, 0.0, -4.5, 0.4, 2},
                      MskCase{"weak_200_up_10Hz", 200.0, 10.0, -1.5, 0.6, 2}));

}  // namespace
}  // namespace selvane::demod
