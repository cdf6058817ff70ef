// Alternate MF/HF modem behind the MF/HF entry: values against the centre,
// their sign and rate, the tuning log, the optional filter and what the
// spectrum view sees, and hand-over to and from the main modem.
#include "demod/alt_hf_modem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/settings.h"
#include "demod/demodulator_bank.h"
#include "test_signals.h"

namespace selvane::demod {
namespace {

using test::CountingPort;

struct AltFixture : ::testing::Test {
    core::Settings settings;
    core::DecoderRings rings;
    CountingPort port{rings};
    DemodulatorBank bank{settings, rings, port};

    AltFixture() {
        settings.VHFflag = 0;
        settings.HFflag = 1;
        settings.HFmodem2 = 1;
    }
    void feed(const std::vector<std::uint8_t>& audio) {
        bank.process(core::DemodEntry::Hf, audio.data(), audio.size());
    }
};

// The baseband phase turns by 2 pi df / 48000 per sample; differenced over
// 141 samples, summed over 120 and divided by 7 a value is
// -120 x 141 x 2 pi df / 48000 / 7 with HFinv off: +-26.894 for df = -+85 Hz,
// the same sense as the main modem (positive below the centre).
struct AltCase {
    double tone;
    double subcarrier;
    bool inverted;
    bool filtered;
    double expected;
};

class AltSteadyTone : public AltFixture, public ::testing::WithParamInterface<AltCase> {};

TEST_P(AltSteadyTone, ValueFollowsOffsetFromCentre) {
    const AltCase& c = GetParam();
    settings.Subcarrier = c.subcarrier;
    settings.HFinv = c.inverted ? 1 : 0;
    settings.FirFlag = c.filtered ? 1 : 0;
    if (c.filtered) bank.buildGaussianFir(c.subcarrier);
    bank.resetForStart();
    feed(test::tone(c.tone, 48000));
    // The 141-sample average leaves a little of the image at tone +
    // subcarrier; the filter only delays a steady tone, which the phase
    // difference does not see.
    const auto v = test::newest(rings.ring, 300);
    for (double x : v) ASSERT_NEAR(x, c.expected, 0.3);
    EXPECT_NEAR(test::mean(v), c.expected, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Tones, AltSteadyTone,
                         ::testing::Values(AltCase{1700.0, 1700.0, false, false, 0.0},
                                           AltCase{1615.0, 1700.0, false, false, 26.894},
                                           AltCase{1615.0, 1700.0, true, false, -26.894},
                                           AltCase{1785.0, 1700.0, false, false, -26.894},
                                           AltCase{1785.0, 1700.0, true, false, 26.894},
                                           AltCase{1615.0, 1700.0, false, true, 26.894},
                                           AltCase{1785.0, 1700.0, true, true, 26.894},
                                           AltCase{1000.0, 1000.0, false, true, 0.0},
                                           // 40 Hz below a 1650 Hz centre: 12.656.
                                           AltCase{1610.0, 1650.0, false, false, 12.656}));

// From silent rings, one sample of +100 with the oscillator at phase 0 puts
// I = 100, Q = 0 at index 0. Its own phase averages only the samples before
// it (atan2(0, 0) = 0); the next sample's average holds it, and with I as the
// ordinate its phase is atan2(100, 0) = pi / 2.
TEST_F(AltFixture, PhaseAveragesOnlyEarlierSamplesWithInPhaseAsOrdinate) {
    feed({228, 128});
    EXPECT_EQ(bank.state().inPhase[0], 100.0);
    EXPECT_EQ(bank.state().phase[0], 0.0);
    EXPECT_EQ(bank.state().phase[1], std::atan2(100.0, 0.0));
    EXPECT_EQ(bank.state().phaseDiff[1], std::atan2(100.0, 0.0));
}

TEST_F(AltFixture, FourHundredValuesPerSecondLoggedWithTheMainModemsEstimate) {
    // Let the main modem auto-tune on a 1000 Hz tone first, so its estimate
    // differs from Subcarrier; the alternate modem logs that estimate.
    settings.HFmodem2 = 0;
    settings.AutoTune = 1;
    feed(test::tone(1000.0, 24000));
    const double estimate = bank.tuningEstimate();
    ASSERT_NE(estimate, settings.Subcarrier);
    const int start = rings.ring.writeIndex;
    const int calls = port.dsc;

    settings.HFmodem2 = 1;
    feed(test::tone(1700.0, 48000));
    EXPECT_EQ(rings.ring.writeIndex, start + 400);
    EXPECT_EQ(port.dsc, calls + 400);
    EXPECT_EQ(bank.tuningEstimate(), estimate);
    for (int i = start; i < start + 400; ++i)
        ASSERT_EQ(rings.tuningLog[static_cast<std::size_t>(i)], estimate) << i;
}

TEST_F(AltFixture, NavtexModeAndCountdown) {
    settings.HFflag = 0;
    settings.NavtexFlag = 1;
    rings.decodeCountdown = 5;
    // From index 0 values fall on samples 0, 120, ... 720: five skipped, then
    // the sixth and the seventh call the NAVTEX decoder.
    feed(test::tone(1700.0, 721));
    EXPECT_EQ(rings.ring.writeIndex, 7);
    EXPECT_EQ(port.writeIndexAtCall, (std::vector<int>{6, 7}));
    EXPECT_EQ(port.navtex, 2);
    EXPECT_EQ(port.dsc, 0);
}

TEST_F(AltFixture, SpectrumViewSeesTheFilteredSignal) {
    settings.ViewState = 2;
    const auto audio = test::tone(1000.0, 2400);
    feed(audio);
    ASSERT_EQ(port.spectrum.size(), audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i)
        ASSERT_EQ(port.spectrum[i], static_cast<int>(audio[i]) - 128);

    // With the filter around 1700 Hz a 1000 Hz tone is down by exp(-12.25):
    // once the ring has filled, nothing but truncation noise is left, and
    // that is what the raw ring holds too (its last 1800 entries).
    settings.FirFlag = 1;
    bank.buildGaussianFir(1700.0);
    port.spectrum.clear();
    const int n0 = bank.state().sampleIndex;
    feed(audio);
    ASSERT_EQ(port.spectrum.size(), audio.size());
    for (std::size_t i = 480; i < audio.size(); ++i) ASSERT_LE(std::abs(port.spectrum[i]), 1) << i;
    for (std::size_t i = audio.size() - kSampleRingSize; i < audio.size(); ++i)
        ASSERT_EQ(bank.state().raw[wrapIndex(n0 + static_cast<int>(i), kSampleRingSize)],
                  port.spectrum[i]);
}

TEST_F(AltFixture, HandOverToTheMainModemAndBack) {
    settings.Subcarrier = 1700.0;
    const auto audio = test::tone(1615.0, 1000);
    // Alternate from index 0: values at 0, 120, ... 960 (9).
    feed(audio);
    EXPECT_EQ(bank.state().sampleIndex, 1000);
    EXPECT_EQ(rings.ring.writeIndex, 9);

    // The main modem takes 1000 modulo 800 and stores a value each time its
    // held-value index passes a multiple of 120 (8 in 1000 samples).
    settings.HFmodem2 = 0;
    feed(audio);
    EXPECT_EQ(bank.state().sampleIndex, (200 + 1000) % 800);
    EXPECT_EQ(rings.ring.writeIndex, 17);

    // Back to the alternate modem at 400: values at 480, 600, ... 1320 (8).
    settings.HFmodem2 = 1;
    feed(test::tone(1615.0, 1000));
    EXPECT_EQ(bank.state().sampleIndex, 1400);
    EXPECT_EQ(rings.ring.writeIndex, 25);
    EXPECT_EQ(port.dsc, 25);
    // The products left from before the hand-over have passed the 141 + 141
    // samples of average and lag: the last values are the steady ones again.
    for (double x : test::newest(rings.ring, 3)) EXPECT_NEAR(x, 26.894, 0.3);
}

TEST(AltFirLifecycle, TapsFollowFirFlagAndSubcarrierWheneverTheFilterIsUsed) {
    core::DecoderRings rings;
    CountingPort port{rings};
    core::Settings settings;
    DemodulatorBank bank{settings, rings, port};
    const auto& taps = bank.altHf().fir().taps();
    const auto allZero = [&] {
        return std::all_of(taps.begin(), taps.end(), [](int t) { return t == 0; });
    };
    const auto audio = test::tone(1000.0, 600);
    const auto feed = [&] { bank.process(core::DemodEntry::Hf, audio.data(), audio.size()); };

    // The filter switched on however (a setting written directly, as --set,
    // a loaded configuration and the menu all do) is built before it filters.
    settings.FirFlag = 1;
    settings.Subcarrier = 1700.0;
    EXPECT_TRUE(allZero()) << "nothing to filter yet";
    settings.HFmodem2 = 1;
    feed();
    EXPECT_EQ(taps[239], 3545);

    DemodulatorBank reference{settings, rings, port};
    reference.buildGaussianFir(1000.0);
    // A new Subcarrier rebuilds them at the next samples.
    settings.Subcarrier = 1000.0;
    feed();
    EXPECT_EQ(taps, reference.altHf().fir().taps());

    // Without the filter, or with the main modem, nothing is rebuilt.
    const auto at1000 = taps;
    settings.FirFlag = 0;
    settings.Subcarrier = 1300.0;
    feed();
    settings.FirFlag = 1;
    settings.HFmodem2 = 0;
    feed();
    EXPECT_EQ(taps, at1000);
}

TEST_F(AltFixture, FilterHistorySurvivesResetsAndRebuilds) {
    settings.FirFlag = 1;
    bank.buildGaussianFir(1700.0);
    feed(test::tone(1650.0, 1000));
    const auto history = bank.altHf().fir().history();
    const int q = bank.altHf().fir().writeIndex();
    EXPECT_EQ(q, 1000 % 480);
    bank.resetForStart();
    bank.resetForPlayback();
    bank.buildGaussianFir(1600.0);
    EXPECT_EQ(bank.altHf().fir().history(), history);
    EXPECT_EQ(bank.altHf().fir().writeIndex(), q);
    // The main modem does not use the filter.
    settings.HFmodem2 = 0;
    feed(test::tone(1650.0, 100));
    EXPECT_EQ(bank.altHf().fir().writeIndex(), q);
}

}  // namespace
}  // namespace selvane::demod
