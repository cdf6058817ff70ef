// The decode attempt reads its words from the sums the ring keeps as values
// arrive; the plain form slices the values again. Here both run side by side
// on the same input and must agree on everything they decide: which windows
// are taken, every symbol, residue and refinement, the offset, the nudged
// subcarrier and the hold-off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/reference_kernels.h"
#include "demod/demodulator_bank.h"
#include "dsc_symbol_test_support.h"

namespace selvane::dsc {
namespace {

using siggen::DscBand;

bool sameDouble(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

void expectSameCalls(const std::vector<ReceivedCall>& fast,
                     const std::vector<ReceivedCall>& plain) {
    ASSERT_EQ(fast.size(), plain.size());
    for (std::size_t n = 0; n < fast.size(); ++n) {
        const ReceivedCall& a = fast[n];
        const ReceivedCall& b = plain[n];
        EXPECT_EQ(a.M, b.M) << "call " << n;
        EXPECT_EQ(a.k, b.k) << "call " << n;
        EXPECT_EQ(a.allValid, b.allValid) << "call " << n;
        EXPECT_EQ(a.leadValid, b.leadValid) << "call " << n;
        EXPECT_EQ(a.eccResidue, b.eccResidue) << "call " << n;
        EXPECT_EQ(a.oldestRingIndex, b.oldestRingIndex) << "call " << n;
        EXPECT_EQ(a.enhanced.valid, b.enhanced.valid) << "call " << n;
        EXPECT_EQ(a.enhanced.latitudeMinutesAdd, b.enhanced.latitudeMinutesAdd) << "call " << n;
        EXPECT_EQ(a.enhanced.longitudeMinutesAdd, b.enhanced.longitudeMinutesAdd) << "call " << n;
        EXPECT_TRUE(sameDouble(a.frequencyOffset, b.frequencyOffset))
            << "call " << n << ": " << a.frequencyOffset << " against " << b.frequencyOffset;
    }
}

// Leaves the fast form switched on whatever a test does.
struct PlainFormGuard {
    ~PlainFormGuard() { core::setReferenceKernels(false); }
};

// ---------------------------------------------------------------------------
// The ring's sums as values arrive

// Bit `bit` of the window starting at `oldest`, summed from the values as
// they stand.
double sliceSum(const core::SoftBitRing& ring, int oldest, int bit) {
    double s = 0.0;
    for (int q = 0; q < 4; ++q)
        s += ring.values[static_cast<std::size_t>((oldest + 4 * bit + q) % core::kSoftRingSize)];
    return s;
}

void expectSummariesHold(const core::SoftBitRing& ring, int oldest, const std::string& where) {
    for (int b = 0; b < core::kSoftRingSize / 4; ++b) {
        const int end = (oldest + 4 * b + 3) % core::kSoftRingSize;
        ASSERT_TRUE(sameDouble(ring.bitSum(end), sliceSum(ring, oldest, b)))
            << where << ", bit " << b;
    }
    for (int t = 0; t < kWordWindow; ++t) {
        int high = 0;
        for (int j = 0; j < 10; ++j)
            if (!(sliceSum(ring, oldest, 10 * t + j) <= 0.0)) high |= 1 << j;
        ASSERT_EQ(ring.highBits((oldest + 40 * t + 39) % core::kSoftRingSize), high)
            << where << ", word " << t;
    }
}

TEST(RingSums, HoldForEveryWindowThroughWrapsJumpsAndClears) {
    std::mt19937_64 rng(77);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_int_distribution<int> small(-2, 2);
    const double odd[] = {-0.0, 1e308, -1e308, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    auto value = [&](int kind) {
        const int r = static_cast<int>(rng() % 100);
        if (r < 2) return odd[rng() % 5];
        // Small whole numbers give sums of exactly 0 often.
        return kind == 0 ? gauss(rng) : static_cast<double>(small(rng));
    };
    auto ring = std::make_unique<core::SoftBitRing>();
    for (int round = 0; round < 6; ++round) {
        const int count = 3 * core::kSoftRingSize + static_cast<int>(rng() % 4000);
        for (int i = 0; i < count; ++i) ring->store(value(round % 2));
        ASSERT_TRUE(ring->summariesCurrent());
        expectSummariesHold(*ring, ring->writeIndex, "round " + std::to_string(round));
        // Moving the write index by hand, as a new playback does: the next
        // value stored is noticed and the sums stay right.
        ring->writeIndex = static_cast<int>(rng() % core::kSoftRingSize);
        EXPECT_FALSE(ring->summariesCurrent());
        for (int i = 0; i < 45; ++i) ring->store(value(round % 2));
        expectSummariesHold(*ring, ring->writeIndex,
                            "after a jump, round " + std::to_string(round));
        if (round == 3) {
            ring->clear();
            expectSummariesHold(*ring, 0, "cleared");
        }
    }
    // Written by hand, then worked out again: right for a window anywhere.
    for (double& v : ring->values) v = value(1);
    ring->resummarize();
    for (int oldest : {0, 1, 2, 3, 1999, 3999}) expectSummariesHold(*ring, oldest, "resummarized");
}

// ---------------------------------------------------------------------------
// Streams of adversarial windows, noise and odd values

struct Twin {
    core::Settings settings;
    core::DecoderRings rings;
    test::RecordingSink sink{&rings};
    DscSymbolLayer layer{settings, rings, sink};
};

// Two symbol layers, one in each form, fed the same values one at a time,
// with an attempt wherever the countdown has run out, as the demodulators do.
// After every attempt both must stand alike.
struct LockStep {
    std::unique_ptr<Twin> fast = std::make_unique<Twin>();
    std::unique_ptr<Twin> plain = std::make_unique<Twin>();
    PlainFormGuard guard;
    long attempts = 0;

    void both(const std::function<void(Twin&)>& f) {
        f(*fast);
        f(*plain);
    }

    void store(double v) {
        fast->rings.ring.store(v);
        plain->rings.ring.store(v);
        const bool go = fast->rings.countdownExpired();
        ASSERT_EQ(plain->rings.countdownExpired(), go);
        if (!go) return;
        ++attempts;
        core::setReferenceKernels(false);
        fast->layer.attempt();
        core::setReferenceKernels(true);
        plain->layer.attempt();
        core::setReferenceKernels(false);
        ASSERT_EQ(fast->sink.calls.size(), plain->sink.calls.size()) << "attempt " << attempts;
        ASSERT_EQ(fast->rings.decodeCountdown, plain->rings.decodeCountdown);
        ASSERT_EQ(fast->settings.Subcarrier, plain->settings.Subcarrier);
        ASSERT_TRUE(sameDouble(fast->layer.frequencyOffset(), plain->layer.frequencyOffset()));
        ASSERT_EQ(fast->layer.enhancedPosition().valid, plain->layer.enhancedPosition().valid);
    }
};

struct StreamFixture : ::testing::Test, LockStep {
    std::mt19937_64 rng{915};

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

    // A message whose end of sequence falls anywhere, with its check
    // character mostly right and often an expansion sequence that checks.
    std::vector<int> message() {
        std::vector<int> m(static_cast<std::size_t>(uniform(3, kMessageSymbols)));
        for (int& s : m) s = chance(0.2) ? 117 + 5 * uniform(0, 2) : uniform(0, 116);
        const int eos = uniform(1, static_cast<int>(m.size()) - 1);
        for (int i = 0; i < eos; ++i)
            if (isEndOfSequence(m[static_cast<std::size_t>(i)])) m[static_cast<std::size_t>(i)] = 5;
        m[static_cast<std::size_t>(eos)] = 127;
        m.resize(static_cast<std::size_t>(eos) + 1);
        m = test::withCheck(m);
        if (chance(0.2)) m.back() ^= 1 + uniform(0, 63);
        if (chance(0.4)) {
            const int e3 = uniform(0, 99), e4 = uniform(0, 99), e5 = uniform(0, 99),
                      e6 = uniform(0, 99), e7 = uniform(0, 127);
            const std::vector<int> e = {3, 9, 100, e3, e4, e5, e6, e7, 100 ^ e3 ^ e4 ^ e5 ^ e6 ^ e7,
                                        1, 2};
            m.insert(m.end(), e.begin(), e.end());
        }
        return m;
    }

    // The elements of a window's words, with some words broken and single
    // values pushed toward or onto the slicing boundary.
    std::vector<double> windowValues() {
        std::vector<int> words = test::windowWords(message(), uniform(0, 1023));
        for (int n = uniform(0, 4); n > 0; --n)
            words[static_cast<std::size_t>(uniform(0, kWordWindow - 1))] ^= 1 << uniform(0, 9);
        const bool whole = chance(0.5);  // small whole numbers: sums of exactly 0
        const double amplitude =
            whole ? 1.0 : std::uniform_real_distribution<double>(0.01, 50.0)(rng);
        const double offset = chance(0.5) ? 0.0 : uniform(-2, 2) * (whole ? 0.5 : 0.37);
        std::vector<double> out;
        for (int w : words)
            for (int j = 0; j < 10; ++j)
                for (int q = 0; q < 4; ++q) {
                    double v = (((w >> j) & 1) ? -amplitude : amplitude) + offset;
                    if (chance(0.02)) v = whole ? uniform(-2, 2) : -v;
                    out.push_back(v);
                }
        return out;
    }

    std::vector<double> noiseValues() {
        std::normal_distribution<double> gauss(0.0, 1.0);
        const double odd[] = {-0.0,
                              1e308,
                              -1e308,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
        std::vector<double> out(static_cast<std::size_t>(uniform(1, 3000)));
        for (double& v : out) v = chance(0.01) ? odd[uniform(0, 5)] : gauss(rng);
        return out;
    }
};

TEST_F(StreamFixture, BothFormsDecideAlikeOnEveryAttempt) {
    long tuned = 0;
    for (int segment = 0; segment < 1500; ++segment) {
        const int partial = uniform(0, 1), checksum = uniform(0, 1), modem2 = uniform(0, 1),
                  autoTune = uniform(0, 1), inv = uniform(0, 1), soft = uniform(0, 1);
        both([&](Twin& t) {
            t.settings.SoftDecisions = soft;
            t.settings.PartialFlag = partial;
            t.settings.ChecksumFlag = checksum;
            t.settings.HFmodem2 = modem2;
            t.settings.AutoTune = autoTune;
            t.settings.HFinv = inv;
        });
        if (chance(0.02)) both([](Twin& t) { t.rings.ring.clear(); });
        if (chance(0.03)) {  // a write index moved by hand, as a new playback does
            const int index = uniform(0, core::kSoftRingSize - 1);
            both([&](Twin& t) { t.rings.ring.writeIndex = index; });
        }
        const std::size_t before = fast->sink.calls.size();
        for (double v : chance(0.7) ? windowValues() : noiseValues()) {
            store(v);
            if (HasFatalFailure()) return;
        }
        // A window ends with its newest value: let it pass the old end.
        for (int i = 0; i < 200; ++i) store(0.1 * uniform(-3, 3));
        if (modem2 && autoTune) tuned += static_cast<long>(fast->sink.calls.size() - before);
    }
    expectSameCalls(fast->sink.calls, plain->sink.calls);
    long clean = 0, enhanced = 0;
    for (const ReceivedCall& c : fast->sink.calls) {
        if (c.allValid && c.eccResidue == 0) ++clean;
        if (c.enhanced.valid) ++enhanced;
    }
    std::printf("%ld attempts, %zu calls (%ld clean, %ld refined, %ld with a tuned threshold)\n",
                attempts, fast->sink.calls.size(), clean, enhanced, tuned);
    // Neither form may agree with the other merely by taking nothing.
    EXPECT_GT(clean, 300);
    EXPECT_GT(static_cast<long>(fast->sink.calls.size()), clean + 300);
    EXPECT_GT(enhanced, 50);
    EXPECT_GT(tuned, 100);
}

// ---------------------------------------------------------------------------
// Long noisy audio with many calls

siggen::DscCall randomCall(std::mt19937_64& rng, DscBand band) {
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
        return s;
    };
    siggen::DscCall c;
    c.self = digits(9);
    switch (rng() % 3) {
        case 0:
            c.format = 120;
            c.address = digits(9);
            c.tc1 = 100;
            c.frequencies = band == DscBand::Vhf ? siggen::frequencySymbols("ch06")
                                                 : siggen::frequencySymbols("2182");
            c.eos = 117;
            break;
        case 1:
            c.format = 116;
            c.category = 108;
            c.tc1 = 118;
            break;
        default:
            c.format = 112;
            c.nature = 101;
            c.distressPosition = siggen::positionSymbols(40.0 + static_cast<double>(rng() % 20),
                                                         static_cast<double>(rng() % 30));
            c.distressTime = {static_cast<int>(rng() % 24), static_cast<int>(rng() % 60)};
            c.tc1 = 100;
            break;
    }
    return c;
}

struct LongAudio {
    std::vector<std::uint8_t> samples;
    std::vector<std::vector<int>> sent;  // every call, check character included
};

// Calls one after another on a stretch of receiver noise.
LongAudio longAudio(DscBand band, int calls, double snrDb, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const siggen::FskParams params = siggen::dscTones(band);
    siggen::NoiseOptions noise;
    noise.shape = siggen::NoiseShape::Receiver;
    noise.snrDb = snrDb;
    noise.signalPower = 0.5 * params.amplitude * params.amplitude;
    noise.seed = seed;
    siggen::Timeline timeline(noise);
    LongAudio out;
    double t = 0.3;
    for (int n = 0; n < calls; ++n) {
        std::vector<int> m = test::withCheck(siggen::buildMessage(randomCall(rng, band)));
        siggen::SequenceOptions so;
        so.dotBits = band == DscBand::Vhf ? 20 : 200;
        siggen::DscTransmission tx = siggen::buildTransmission(m, so);
        siggen::FskSignal signal(std::move(tx.bits), params);
        const double duration = signal.duration();
        timeline.add(std::move(signal), t);
        out.sent.push_back(std::move(m));
        t += duration + 0.2 + 0.1 * static_cast<double>(rng() % 10);
    }
    timeline.setDuration(t + siggen::ringSpanSeconds(band) + 0.2);
    for (float x : timeline.renderAll()) out.samples.push_back(siggen::toUnsigned8(x));
    return out;
}

struct AudioCase {
    const char* name;
    DscBand band;
    int calls;
    double snrDb;
    bool alternateTuned;  // the alternate modem with auto-tune
    int minExact;
    bool soft = false;  // the soft-decision modem and soft decisions
};

// The values the demodulators store for the audio, in order: a port that
// never holds off is called after every one.
struct ValueRecorder : core::DecoderPort {
    explicit ValueRecorder(const core::SoftBitRing& r) : ring(r) {}
    void dscDecodeAttempt() override { values.push_back(ring.fromOldest(core::kSoftRingSize - 1)); }
    const core::SoftBitRing& ring;
    std::vector<double> values;
};

class LongAudioBothForms : public ::testing::TestWithParam<AudioCase> {};

TEST_P(LongAudioBothForms, GiveTheSameCalls) {
    const AudioCase& c = GetParam();
    const LongAudio audio = longAudio(c.band, c.calls, c.snrDb, 4242);

    auto settings = std::make_unique<core::Settings>();
    auto rings = std::make_unique<core::DecoderRings>();
    settings->HFflag = c.band == DscBand::MfHf ? 1 : 0;
    settings->HFmodem2 = settings->AutoTune = c.alternateTuned ? 1 : 0;
    settings->SoftModem = c.soft ? 1 : 0;
    ValueRecorder recorder(rings->ring);
    auto bank = std::make_unique<demod::DemodulatorBank>(*settings, *rings, recorder);
    bank->process(c.band == DscBand::Vhf ? core::DemodEntry::Vhf : core::DemodEntry::Hf,
                  audio.samples.data(), audio.samples.size());
    ASSERT_GT(recorder.values.size(), 4000u);

    LockStep twins;
    twins.both([&](Twin& t) {
        t.settings.HFmodem2 = t.settings.AutoTune = c.alternateTuned ? 1 : 0;
        t.settings.SoftDecisions = c.soft ? 1 : 0;
    });
    for (double v : recorder.values) {
        twins.store(v);
        if (HasFatalFailure()) return;
    }
    const std::vector<ReceivedCall>& got = twins.fast->sink.calls;
    expectSameCalls(got, twins.plain->sink.calls);

    int exact = 0;
    for (const std::vector<int>& sent : audio.sent)
        for (const ReceivedCall& r : got)
            if (r.allValid && r.eccResidue == 0 && test::symbolsThroughCheck(r) == sent) {
                ++exact;
                break;
            }
    std::printf("%s: %ld attempts, %zu calls taken, %d of %d sent calls exact\n", c.name,
                twins.attempts, got.size(), exact, c.calls);
    EXPECT_GE(exact, c.minExact);
    // Noise heavy enough that calls are also taken damaged or misread.
    EXPECT_GT(static_cast<int>(got.size()), exact);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, LongAudioBothForms,
    ::testing::Values(AudioCase{"Vhf", DscBand::Vhf, 60, 3.5, false, 40},
                      AudioCase{"MfHf", DscBand::MfHf, 24, 5.0, false, 18},
                      AudioCase{"MfHfAlternateTuned", DscBand::MfHf, 24, -5.0, true, 14},
                      AudioCase{"MfHfSoft", DscBand::MfHf, 24, -8.5, false, 10, true}),
    [](const ::testing::TestParamInfo<AudioCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace selvane::dsc
