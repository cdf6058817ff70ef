// The soft-decision MF/HF modem: its kernel against the straightforward form,
// bits, bit rate and frequency followed through the signal generator, and the
// modem behind the MF/HF entry (four values a bit, their sign, the tuning
// log, the calls out and the hand-over between modems).
#include "demod/soft_hf_modem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/reference_kernels.h"
#include "core/settings.h"
#include "demod/demodulator_bank.h"
#include "siggen/dsp.h"
#include "siggen/timeline.h"
#include "siggen/wav.h"
#include "test_signals.h"

namespace selvane::demod {
namespace {

// Random bits at 100 Bd around `centre` (B on the lower tone), after half a
// second of noise alone, as 8-bit samples.
struct Burst {
    std::vector<std::uint8_t> bits;
    std::vector<std::uint8_t> audio;
};

Burst fskBurst(double centre, double offset, double rateError, double snr, int count,
               std::uint64_t seed) {
    Burst b;
    std::mt19937_64 rng(seed);
    for (int i = 0; i < count; ++i) b.bits.push_back(static_cast<std::uint8_t>(rng() & 1));
    siggen::NoiseOptions noise;
    noise.shape = siggen::NoiseShape::Receiver;
    noise.snrDb = snr;
    noise.seed = seed;
    siggen::Timeline timeline(noise);
    siggen::FskParams p = siggen::dscTones(siggen::DscBand::MfHf, {centre, false});
    p.offsetHz = offset;
    p.baud *= 1.0 + rateError;
    timeline.add(siggen::FskSignal(b.bits, p), 0.5);
    timeline.setDuration(0.5 + count / p.baud + 0.5);
    for (float x : timeline.renderAll()) b.audio.push_back(siggen::toUnsigned8(x));
    return b;
}

struct KernelRun {
    std::vector<double> decisions;
    double offset = 0.0;
    double period = 0.0;
};

KernelRun runKernel(const std::vector<std::uint8_t>& audio, double centre, bool reference) {
    SoftFskKernel k(centre);
    KernelRun r;
    r.decisions = test::kernelDecisions(k, audio, reference);
    r.offset = k.trackedOffset();
    r.period = k.bitPeriod();
    return r;
}

// A positive decision is B, 0.
int bitErrors(const KernelRun& r, const std::vector<std::uint8_t>& bits, std::size_t from) {
    return test::bitErrorsAtBestShift(r.decisions, bits, from, 60, 0);
}


struct KernelCase {
    const char* name;
    double centre;
    double offset;     // Hz
    double rateError;  // relative
    double snr;        // dB in 3 kHz
    int maxErrors;     // after the first 150 bits of 600
};

void PrintTo(const KernelCase& c, std::ostream* os) {
    *os << c.name;
}

class SoftKernel : public ::testing::TestWithParam<KernelCase> {};

// The fast form gives the straightforward form's decisions to rounding, and
// so follows the same bit clock and frequency.
TEST_P(SoftKernel, FastFormMatchesTheStraightforwardForm) {
    const KernelCase& c = GetParam();
    const Burst b = fskBurst(c.centre, c.offset, c.rateError, c.snr, 600, 7);
    const KernelRun fast = runKernel(b.audio, c.centre, false);
    const KernelRun ref = runKernel(b.audio, c.centre, true);
    ASSERT_EQ(fast.decisions.size(), ref.decisions.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < ref.decisions.size(); ++i) {
        ASSERT_NEAR(fast.decisions[i], ref.decisions[i], 1e-7) << "decision " << i;
        largest = std::max(largest, std::fabs(ref.decisions[i]));
    }
    EXPECT_GT(largest, 30.0);
    EXPECT_NEAR(fast.offset, ref.offset, 1e-7);
    EXPECT_NEAR(fast.period, ref.period, 1e-9);
}

// Bits come out right once the clock and the frequency are taken up, and the
// followed rate and offset are those of the signal.
TEST_P(SoftKernel, FollowsBitsRateAndFrequency) {
    const KernelCase& c = GetParam();
    const Burst b = fskBurst(c.centre, c.offset, c.rateError, c.snr, 600, 11);
    // End on the signal: the frequency leaks back toward the centre in the
    // noise after it.
    const std::size_t end = b.audio.size() - 24000;
    const KernelRun r = runKernel({b.audio.begin(), b.audio.begin() + static_cast<long>(end)},
                                  c.centre, false);
    EXPECT_LE(bitErrors(r, b.bits, 150), c.maxErrors);
    EXPECT_NEAR(r.offset, c.offset, 6.0);
    EXPECT_NEAR(r.period, SoftFskKernel::kSamplesPerBit / (1.0 + c.rateError), 0.25);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoftKernel,
    ::testing::Values(KernelCase{"clean_1700", 1700.0, 0.0, 0.0, 30.0, 0},
                      KernelCase{"centre_1000_off_grid", 1017.0, 0.0, 0.0, 30.0, 0},
                      KernelCase{"up_40Hz", 1700.0, 40.0, 0.0, 20.0, 0},
                      KernelCase{"down_50Hz", 1700.0, -50.0, 0.0, 20.0, 0},
                      KernelCase{"rate_plus_0_8pc", 1700.0, 0.0, 0.008, 20.0, 0},
                      KernelCase{"rate_minus_0_5pc_and_20Hz", 1700.0, 20.0, -0.005, 20.0, 0},
                      // Eb/N0 10.8 dB: about 3 errors in 1000 bits ideally.
                      KernelCase{"weak", 1700.0, 10.0, 0.0, -4.0, 12}),
    [](const ::testing::TestParamInfo<KernelCase>& i) { return std::string(i.param.name); });

// The modem behind the MF/HF entry.
struct SoftModemFixture : ::testing::Test {
    core::Settings settings;
    core::DecoderRings rings;
    test::CountingPort port{rings};
    DemodulatorBank bank{settings, rings, port};

    SoftModemFixture() {
        settings.VHFflag = 0;
        settings.HFflag = 1;
        settings.SoftModem = 1;
    }
    void feed(const std::vector<std::uint8_t>& audio) {
        bank.process(core::DemodEntry::Hf, audio.data(), audio.size());
    }
};

// Each bit is stored as 0, d/2, d/2, 0: a window of four values from the
// first, second or fourth value of a bit holds one decision. Positive for
// the lower tone with HFinv off, as the other modems give; the followed
// frequency goes into the tuning log; every value starts a decode attempt.
TEST_F(SoftModemFixture, FourValuesABitWithTheSenseOfTheOtherModems) {
    for (const bool inverted : {false, true}) {
        settings.HFinv = inverted ? 1 : 0;
        const int before = port.dsc;
        bank.resetForStart();
        feed(test::tone(1700.0 - 85.0 + 20.0, 48000));  // one second, 20 Hz high
        // A bit a hundredth of a second, the first one after a whole bit.
        EXPECT_NEAR(port.dsc - before, 400, 4);
        EXPECT_EQ(rings.ring.writeIndex % 4, 0);
        EXPECT_EQ(port.navtex, 0);
        const std::vector<double> v = test::newest(rings.ring, 40);
        for (std::size_t i = 0; i < v.size(); i += 4) {
            EXPECT_EQ(v[i], 0.0);
            EXPECT_EQ(v[i + 1], v[i + 2]);
            EXPECT_EQ(v[i + 3], 0.0);
            EXPECT_GT(inverted ? -v[i + 1] : v[i + 1], 30.0);
        }
        const auto newestIndex = static_cast<std::size_t>((rings.ring.writeIndex + 3999) % 4000);
        EXPECT_NEAR(rings.tuningLog[newestIndex], 1700.0 + 20.0, 3.0);
    }
}

// A decoder that switches the soft modem off hands the rest of the block to
// the modem then selected; the soft modem takes precedence over HFmodem2.
class SwitchingPort : public test::CountingPort {
  public:
    SwitchingPort(const core::DecoderRings& rings, core::Settings& settings, int offAfter)
        : CountingPort(rings), settings_(settings), offAfter_(offAfter) {}
    void dscDecodeAttempt() override {
        CountingPort::dscDecodeAttempt();
        if (dsc == offAfter_) settings_.SoftModem = 0;
    }

  private:
    core::Settings& settings_;
    int offAfter_;
};

TEST(SoftModemHandOver, TakesPrecedenceAndHandsBackWhenSwitchedOff) {
    core::Settings settings;
    settings.HFflag = 1;
    settings.SoftModem = 1;
    settings.HFmodem2 = 1;
    core::DecoderRings rings;
    SwitchingPort port(rings, settings, 100);
    DemodulatorBank bank(settings, rings, port);
    const auto audio = test::tone(1615.0, 48000);
    bank.process(core::DemodEntry::Hf, audio.data(), audio.size());
    // 100 values from the soft modem (a quarter second and a little more,
    // counting its first bit), then the alternate modem's 120-sample values.
    EXPECT_EQ(settings.SoftModem, 0);
    EXPECT_GT(port.dsc, 390);
    EXPECT_LT(port.dsc, 402);
    // The alternate modem's values run on at +-26.9 for a tone 85 Hz low.
    EXPECT_NEAR(test::newest(rings.ring, 1).front(), 26.89, 0.5);
}

}  // namespace
}  // namespace selvane::demod
