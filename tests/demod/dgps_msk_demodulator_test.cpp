// DGPS MSK demodulator: values of both paths for steady tones and MSK bits,
// which path runs for each rate setting, the shared countdown, the spectrum
// and raw-sample feeds, and the frequency control.
#include "demod/dgps_msk_demodulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "demod/demodulator_bank.h"
#include "test_signals.h"

namespace selvane::demod {
namespace {

using test::CountingPort;

struct DgpsFixture : ::testing::Test {
    core::Settings settings;
    core::DecoderRings rings;
    CountingPort port{rings};
    DemodulatorBank bank{settings, rings, port};

    DgpsFixture() {
        settings.VHFflag = 0;
        settings.DgpsFlag = 1;
        settings.Subcarrier = 1700.0;
    }
    void feed(const std::vector<std::uint8_t>& audio) {
        bank.process(core::DemodEntry::Dgps, audio.data(), audio.size());
    }
};

// A tone df above Subcarrier turns the baseband phase by 2 pi df / 48000 per
// sample. The 100 bit/s path differences over 276 samples and sums 120
// differences, the 200 bit/s path 138 and 60:
//   df = +50 Hz: 120 x 276 x 2 pi 50 / 48000 = 216.770, 60 x 138 x ... = 54.193.
struct DgpsTone {
    double tone;
    double subcarrier;
    double value100;
    double value200;
};

class DgpsSteadyTone : public DgpsFixture, public ::testing::WithParamInterface<DgpsTone> {};

TEST_P(DgpsSteadyTone, BothPathsMeasureTheOffset) {
    const DgpsTone& t = GetParam();
    settings.Subcarrier = t.subcarrier;
    settings.DgpsBaud = 2;
    bank.resetForStart();
    feed(test::tone(t.tone, 48000));
    const auto v100 = test::newest(rings.ring, 300);
    const auto v200 = test::newest(rings.ring200, 600);
    for (double x : v100) ASSERT_NEAR(x, t.value100, 0.5);
    for (double x : v200) ASSERT_NEAR(x, t.value200, 0.5);
    // A lag or a sum one sample off would move the means by about 1 % of the
    // value.
    EXPECT_NEAR(test::mean(v100), t.value100, 0.1);
    EXPECT_NEAR(test::mean(v200), t.value200, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Tones, DgpsSteadyTone,
                         ::testing::Values(DgpsTone{1750.0, 1700.0, 216.770, 54.193},
                                           DgpsTone{1650.0, 1700.0, -216.770, -54.193},
                                           DgpsTone{1700.0, 1700.0, 0.0, 0.0},
                                           // 20 Hz above a 1000 Hz subcarrier
                                           DgpsTone{1020.0, 1000.0, 86.708, 21.677}));

struct RateCase {
    int baud;
    int values100;
    int values200;
};

class DgpsRate : public DgpsFixture, public ::testing::WithParamInterface<RateCase> {};

TEST_P(DgpsRate, OnlyTheSelectedPathsRunAndCallTheirDecoder) {
    const RateCase& r = GetParam();
    settings.DgpsBaud = r.baud;
    feed(test::tone(1750.0, 48000));
    EXPECT_EQ(rings.ring.writeIndex, r.values100);
    EXPECT_EQ(port.rtcm100, r.values100);
    EXPECT_EQ(rings.ring200.writeIndex, r.values200);
    EXPECT_EQ(port.rtcm200, r.values200);
    EXPECT_EQ(port.dsc + port.navtex, 0);
    // A path that does not run keeps its index and oscillator, to resume
    // from there, and leaves its ring as it was.
    if (r.values100 == 0) {
        EXPECT_EQ(bank.state().sampleIndex, 0);
        EXPECT_EQ(bank.state().mixerPhase, 0.0);
        for (double x : rings.ring.values) ASSERT_EQ(x, 0.0);
    }
    if (r.values200 == 0) {
        EXPECT_EQ(bank.dgps().index200(), 0);
        EXPECT_EQ(bank.dgps().mixerPhase200(), 0.0);
        for (double x : rings.ring200.values) ASSERT_EQ(x, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DgpsRate,
                         ::testing::Values(RateCase{0, 400, 0}, RateCase{1, 0, 800},
                                           RateCase{2, 400, 800}));

// From silent rings: the phase of a sample averages only the samples before
// it, I being the ordinate (see the same check of the alternate MF/HF modem).
TEST_F(DgpsFixture, PhaseAveragesOnlyEarlierSamples) {
    feed({228, 128});
    EXPECT_EQ(bank.state().phase[0], 0.0);
    EXPECT_EQ(bank.state().phase[1], std::atan2(100.0, 0.0));
}

TEST_F(DgpsFixture, CountdownIsSharedByBothPaths) {
    settings.DgpsBaud = 2;
    rings.decodeCountdown = 3;
    const auto audio = test::tone(1750.0, 241);
    // Sample 0: a value on each path (3 -> 2 -> 1); sample 60: the 200 bit/s
    // path (1 -> 0); sample 120: both paths find 0 and call their decoders.
    std::vector<std::pair<int, int>> calls;
    for (std::size_t i = 0; i < audio.size(); ++i) {
        bank.process(core::DemodEntry::Dgps, &audio[i], 1);
        if (i % 60 == 0) calls.emplace_back(port.rtcm100, port.rtcm200);
    }
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {1, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(rings.decodeCountdown, 0);
}

TEST_F(DgpsFixture, EverySampleReachesTheSpectrumAndBothRawRings) {
    settings.DgpsBaud = 2;
    settings.ViewState = 2;
    const auto audio = test::tone(1750.0, 2000);
    feed(audio);
    ASSERT_EQ(port.spectrum.size(), audio.size());
    for (std::size_t i = 0; i < audio.size(); ++i)
        ASSERT_EQ(port.spectrum[i], static_cast<int>(audio[i]) - 128);
    const int last = static_cast<int>(audio.back()) - 128;
    EXPECT_EQ(bank.state().raw[wrapIndex(bank.state().sampleIndex - 1, kSampleRingSize)], last);
    EXPECT_EQ(bank.dgps().raw200()[wrapIndex(bank.dgps().index200() - 1, 900)], last);
}

// MSK: tones half the bit rate apart (Subcarrier -+ 25 Hz at 100 bit/s,
// -+ 50 Hz at 200 bit/s). After the averaging, the lag and the summation
// delays, the four values of each bit lie at some fixed offset; at that
// offset every four-value sum has the sign of its bit, positive for the
// higher tone.
struct MskCase {
    int baud;
    int samplesPerBit;
    double shift;
};

class DgpsMsk : public DgpsFixture, public ::testing::WithParamInterface<MskCase> {};

TEST_P(DgpsMsk, FourValueSumsFollowTheBits) {
    const MskCase& c = GetParam();
    settings.DgpsBaud = c.baud;
    std::string bits;
    unsigned r = 2024;
    for (int i = 0; i < 90; ++i) {
        r = r * 1103515245u + 12345u;
        bits += ((r >> 16) & 1u) ? 'B' : 'Y';
    }
    feed(test::fsk(bits, 1700.0 + c.shift, 1700.0 - c.shift, c.samplesPerBit));
    const core::SoftBitRing& ring = c.baud == 0 ? rings.ring : rings.ring200;
    const int values = 4 * static_cast<int>(bits.size());
    ASSERT_EQ(ring.writeIndex, values);

    std::vector<int> matching;
    for (int offset = 0; offset < 8; ++offset) {
        bool all = true;
        for (std::size_t b = 3; b + 3 < bits.size(); ++b) {
            double sum = 0.0;
            for (int i = 0; i < 4; ++i)
                sum += ring.values[4 * b + static_cast<std::size_t>(offset + i)];
            if ((sum > 0.0) != (bits[b] == 'B')) all = false;
        }
        if (all) matching.push_back(offset);
    }
    EXPECT_FALSE(matching.empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, DgpsMsk,
                         ::testing::Values(MskCase{0, 480, 25.0}, MskCase{1, 240, 50.0}));

// Frequency control on filled rings. The 400 newest values of a ring whose
// write index is 100 are those at 3700 .. 3999 and 0 .. 99; the entries at
// 3699 and 100 just outside are set huge to show they are not counted.
struct ControlCase {
    int baud;
    int afc;
    int dgpsFlag;
    double inside100;  // each of the 400 newest values of ring
    double inside200;  // each of the 400 newest values of ring200
    double change;     // of Subcarrier
    int coherent = 0;  // DgpsSoftReceiver, which follows the frequency itself
};

class DgpsControl : public DgpsFixture, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(DgpsControl, MovesSubcarrierByAQuarterHertz) {
    const ControlCase& c = GetParam();
    settings.DgpsBaud = c.baud;
    settings.DgpsAfc = c.afc;
    settings.DgpsFlag = c.dgpsFlag;
    settings.DgpsSoftReceiver = c.coherent;
    for (core::SoftBitRing* ring : {&rings.ring, &rings.ring200}) {
        const double inside = ring == &rings.ring ? c.inside100 : c.inside200;
        ring->values.fill(0.0);
        for (int i = 3700; i < 4000; ++i) ring->values[static_cast<std::size_t>(i)] = inside;
        for (int i = 0; i < 100; ++i) ring->values[static_cast<std::size_t>(i)] = inside;
        ring->values[3699] = -1e9 * inside;
        ring->values[100] = -1e9 * inside;
        ring->writeIndex = 100;
    }
    for (int cycle = 1; cycle <= 4; ++cycle) {
        bank.dgpsFrequencyControl();
        EXPECT_EQ(settings.Subcarrier, 1700.0 + cycle * c.change);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DgpsControl,
    ::testing::Values(ControlCase{0, 1, 1, 0.01, -1.0, +0.25},
                      ControlCase{0, 1, 1, -0.01, 1.0, -0.25},
                      ControlCase{0, 1, 1, 0.0, 1.0, -0.25},  // a zero sum goes down
                      ControlCase{1, 1, 1, -1.0, 0.01, +0.25},
                      ControlCase{1, 1, 1, 1.0, -0.01, -0.25},
                      ControlCase{2, 1, 1, 1.0, 1.0, 0.0},  // auto: never moves
                      ControlCase{0, 0, 1, 1.0, 1.0, 0.0},  // Afc off
                      ControlCase{0, 1, 0, 1.0, 1.0, 0.0},  // not in DGPS mode
                      ControlCase{0, 1, 1, 0.01, -1.0, 0.0, 1}  // coherent receiver
                      ));

// Closed loop, one control step per quarter second of audio: from 1700 Hz the
// subcarrier climbs 0.25 Hz a cycle to a 1705 Hz tone and then stays close to
// it. The control looks at the last second, so it overshoots by up to four
// steps before turning.
class DgpsControlLoop : public DgpsFixture, public ::testing::WithParamInterface<int> {};

TEST_P(DgpsControlLoop, SubcarrierFollowsTheSignal) {
    settings.DgpsBaud = GetParam();
    settings.DgpsAfc = 1;
    const auto quarter = test::tone(1705.0, 12000);
    std::vector<double> track;
    for (int cycle = 0; cycle < 50; ++cycle) {
        feed(quarter);
        bank.dgpsFrequencyControl();
        track.push_back(settings.Subcarrier);
    }
    EXPECT_EQ(track[0], 1700.25);
    EXPECT_EQ(track[10], 1702.75);
    for (std::size_t i = 30; i < track.size(); ++i) EXPECT_NEAR(track[i], 1705.0, 1.5) << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, DgpsControlLoop, ::testing::Values(0, 1));

}  // namespace
}  // namespace selvane::demod
