// MF/HF demodulator: values against the centre frequency, the limit of the
// held deviation, auto-tune, the decoder a value goes to, the spectrum feed
// and the switch to the alternate modem.
#include "demod/hf_fsk_demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/settings.h"
#include "demod/demodulator_bank.h"
#include "test_signals.h"

namespace selvane::demod {
namespace {

using test::CountingPort;

struct HfFixture : ::testing::Test {
    core::Settings settings;
    core::DecoderRings rings;
    CountingPort port{rings};
    DemodulatorBank bank{settings, rings, port};

    HfFixture() {
        settings.VHFflag = 0;
        settings.HFflag = 1;
    }
    void feed(const std::vector<std::uint8_t>& audio) {
        bank.process(core::DemodEntry::Hf, audio.data(), audio.size());
    }
};

// A value is 0.5 x the sum of 120 held deviations, i.e. 60 x f, with
// f = (measured period - 48000 / centre) / 3 limited to +-1.5:
//   1615 Hz against 1700: (29.7214 - 28.2353) / 3 x 60 = +29.723
//   1785 Hz against 1700: (26.8908 - 28.2353) / 3 x 60 = -26.891
struct HfCase {
    double tone;
    double subcarrier;
    bool inverted;
    double expected;
};

class HfSteadyTone : public HfFixture, public ::testing::WithParamInterface<HfCase> {};

TEST_P(HfSteadyTone, ValueMeasuresPeriodAgainstCentre) {
    const HfCase& c = GetParam();
    settings.Subcarrier = c.subcarrier;
    settings.HFinv = c.inverted ? 1 : 0;
    bank.resetForStart();
    feed(test::tone(c.tone, 48000));
    // Rounding to 8 bits moves a crossing by at most 0.5 / (A w) samples,
    // 0.0225 at A = 100 and 1700 Hz, so a period by 0.045 and a value by
    // 60 x 0.045 / 3 = 0.9. The mean of many values is far closer.
    const auto v = test::newest(rings.ring, 300);
    for (double x : v) ASSERT_NEAR(x, c.expected, 0.9);
    EXPECT_NEAR(test::mean(v), c.expected, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Tones, HfSteadyTone,
    ::testing::Values(HfCase{1700.0, 1700.0, false, 0.0}, HfCase{1615.0, 1700.0, false, 29.723},
                      HfCase{1615.0, 1700.0, true, -29.723}, HfCase{1785.0, 1700.0, false, -26.891},
                      HfCase{1785.0, 1700.0, true, 26.891},
                      // 1000 Hz against a 1000 Hz centre measures 48 = 48 samples.
                      HfCase{1000.0, 1000.0, false, 0.0}));

// Beyond 4.5 samples of period error the held value is exactly +-1.5 and a
// value is the exact sum 0.5 x 120 x 1.5 = 90: against 1700 Hz, 1000 Hz
// measures 48 - 28.24 = 19.8 samples too long and 3000 Hz 16 - 28.24 = -12.2.
// Silence makes no crossing, so the last deviation is held; but x = 0 counts
// as non-negative, so the first silent sample after a negative one is itself
// a rising crossing.
TEST_F(HfFixture, LargePeriodErrorIsLimitedAndHeldThroughSilence) {
    feed(test::tone(3000.0, 9600));
    for (double x : test::newest(rings.ring, 60)) ASSERT_EQ(x, -90.0);
    feed(test::tone(1000.0, 4800 - 10));  // ends on a negative sample
    EXPECT_EQ(bank.hf().heldValue(), 1.5);
    feed(std::vector<std::uint8_t>(4800, 128));
    EXPECT_EQ(bank.hf().lastCrossing(), static_cast<double>((9600 + 4800 - 10) % 800));
    for (double x : test::newest(rings.ring, 60)) ASSERT_EQ(x, 90.0);
}

TEST_F(HfFixture, FourHundredValuesPerSecondWithTuningLog) {
    settings.Subcarrier = 1650.0;
    bank.resetForStart();
    feed(test::tone(1650.0, 48000));
    EXPECT_EQ(port.dsc, 400);
    EXPECT_EQ(rings.ring.writeIndex, 400);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(rings.tuningLog[static_cast<std::size_t>(i)], 1650.0);
    // A new subcarrier applies from the next crossing on, without a restart.
    settings.Subcarrier = 1600.0;
    feed(test::tone(1650.0, 4800));
    EXPECT_EQ(rings.tuningLog[400], 1600.0);
    EXPECT_EQ(rings.tuningLog[439], 1600.0);
    EXPECT_NEAR(rings.ring.values[439], 60.0 * (48000.0 / 1650 - 48000.0 / 1600) / 3.0, 0.9);
}

TEST_F(HfFixture, AutoTuneFindsTheCentreOfAnFskSignal) {
    // 100 Bd bits (480 samples) of 915 and 1085 Hz while Subcarrier stays 1700.
    settings.AutoTune = 1;
    std::string bits;
    unsigned r = 12345;
    for (int i = 0; i < 100; ++i) {
        r = r * 1103515245u + 12345u;
        bits += ((r >> 16) & 1u) ? 'B' : 'Y';
    }
    feed(test::fsk(bits, 915.0, 1085.0, 480));
    // The periods gather at 52.46 and 44.24 samples. The searches end within
    // their last step (0.5) of the points that 80 % and 20 % of them exceed,
    // so the mean period lies in 48.35 +- 0.5: 983 .. 1003 Hz.
    EXPECT_GT(bank.tuningEstimate(), 980.0);
    EXPECT_LT(bank.tuningEstimate(), 1006.0);
    EXPECT_EQ(settings.Subcarrier, 1700.0);
    EXPECT_EQ(rings.tuningLog[399], bank.tuningEstimate());

    // Once 512 periods are in the history (about 0.5 s), the value in the
    // middle of each bit is positive for the lower tone and negative for the
    // higher one; against 1700 Hz both would be +90.
    for (int j = 60; j < 100; ++j) {
        const double v = rings.ring.values[static_cast<std::size_t>(4 * j + 2)];
        if (bits[static_cast<std::size_t>(j)] == 'B') {
            EXPECT_GT(v, 40.0) << "bit " << j;
        } else {
            EXPECT_LT(v, -40.0) << "bit " << j;
        }
    }
}

// Single tones under auto-tune: the searches start at 32 samples and take
// six halving steps, so they end between 0.5 and 63.5 samples.
//  3500 Hz: period 13.71, both end at 13.5; 48000 / 13.5 = 3556 Hz is above
//           3000, so the period is measured against Subcarrier (-90).
//   300 Hz: period 160 is out of reach, both end at 63.5; 48000 / 63.5 =
//           755.9 Hz lies inside 500..3000 and is used (160 - 63.5 -> +90).
struct AutoTuneCase {
    double tone;
    double estimate;
    double value;
};

class HfAutoTuneTone : public HfFixture, public ::testing::WithParamInterface<AutoTuneCase> {};

TEST_P(HfAutoTuneTone, EstimateFromSingleTone) {
    settings.AutoTune = 1;
    feed(test::tone(GetParam().tone, 96000));
    EXPECT_EQ(bank.tuningEstimate(), GetParam().estimate);
    EXPECT_EQ(rings.tuningLog[799], GetParam().estimate);
    EXPECT_EQ(rings.ring.values[799], GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Tones, HfAutoTuneTone,
                         ::testing::Values(AutoTuneCase{3500.0, 1700.0, -90.0},
                                           AutoTuneCase{300.0, 48000.0 / 63.5, 90.0}));

struct Route {
    int hfFlag;
    int navtexFlag;
    int dsc;
    int navtex;
};

class HfRouting : public HfFixture, public ::testing::WithParamInterface<Route> {};

TEST_P(HfRouting, ValueGoesOnlyToTheDecoderOfTheMode) {
    const Route& r = GetParam();
    settings.HFflag = r.hfFlag;
    settings.NavtexFlag = r.navtexFlag;
    feed(test::tone(1700.0, 48000));
    EXPECT_EQ(port.dsc, r.dsc);
    EXPECT_EQ(port.navtex, r.navtex);
    EXPECT_EQ(rings.ring.writeIndex, 400);
}

INSTANTIATE_TEST_SUITE_P(Modes, HfRouting,
                         ::testing::Values(Route{1, 0, 400, 0}, Route{0, 1, 0, 400},
                                           Route{0, 0, 0, 0}));

TEST_F(HfFixture, CountdownSkipsFiveValuesThenCalls) {
    settings.HFflag = 0;
    settings.NavtexFlag = 1;
    rings.decodeCountdown = 5;
    const auto audio = test::tone(1700.0, 840);  // values at samples 119, 239, ... 839
    std::vector<int> callsAfterValue;
    for (std::size_t i = 0; i < audio.size(); ++i) {
        bank.process(core::DemodEntry::Hf, &audio[i], 1);
        if (i % 120 == 119) callsAfterValue.push_back(port.navtex);
    }
    EXPECT_EQ(callsAfterValue, (std::vector<int>{0, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(port.writeIndexAtCall, (std::vector<int>{6, 7}));
    EXPECT_EQ(port.dsc, 0);
}

TEST_F(HfFixture, SpectrumViewGetsEverySample) {
    const auto audio = test::tone(1700.0, 240);
    feed(audio);
    EXPECT_TRUE(port.spectrum.empty());
    settings.ViewState = 2;
    feed(audio);
    ASSERT_EQ(port.spectrum.size(), audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i)
        ASSERT_EQ(port.spectrum[i], static_cast<int>(audio[i]) - 128);
}

class CountingAltModem : public HfModemHook {
  public:
    void process(std::uint8_t byte) override { bytes.push_back(byte); }
    std::vector<std::uint8_t> bytes;
};

TEST(HfAltHook, AlternateModemTakesOverOnlyWhenOnAndAttached) {
    auto state = std::make_unique<DemodState>();
    auto rings = std::make_unique<core::DecoderRings>();
    core::Settings settings;
    settings.HFflag = 1;
    CountingPort port{*rings};
    HfFskDemodulator hf{*state, *rings, port, settings};
    CountingAltModem alt;
    const auto audio = test::tone(1700.0, 1200);
    const auto feed = [&] {
        for (std::uint8_t b : audio) hf.process(b);
    };

    settings.HFmodem2 = 1;  // nothing attached: the main modem carries on
    feed();
    EXPECT_EQ(port.dsc, 10);

    hf.setAltModem(&alt);
    settings.ViewState = 2;
    feed();
    EXPECT_EQ(alt.bytes, audio);
    EXPECT_EQ(port.dsc, 10);
    EXPECT_TRUE(port.spectrum.empty());

    settings.HFmodem2 = 0;
    feed();
    EXPECT_EQ(alt.bytes.size(), audio.size());
    EXPECT_EQ(port.dsc, 20);
}

TEST(HfSampleIndex, IndexLeftByTheAlternateModemIsTakenModulo800) {
    auto state = std::make_unique<DemodState>();
    auto rings = std::make_unique<core::DecoderRings>();
    core::Settings settings;
    CountingPort port{*rings};
    HfFskDemodulator hf{*state, *rings, port, settings};

    // A negative sample, then a positive one at index 1650, i.e. 50 of the
    // short ring: the crossing time is measured in the short ring's units.
    state->sampleIndex = 1649;
    hf.process(100);  // x = -28 at index 49
    hf.process(156);  // x = +28 at index 50: crossing at 50 - 28 / 56 = 49.5
    EXPECT_EQ(state->raw[49], -28);
    EXPECT_EQ(state->raw[50], 28);
    EXPECT_EQ(state->sampleIndex, 51);
    EXPECT_DOUBLE_EQ(hf.lastCrossing(), 49.5);
}

}  // namespace
}  // namespace selvane::demod
