// The symbol layer on rings built word by word: phasing, the DX/RX choice,
// the end of sequence and check character, acceptance, the expansion
// sequence, the tuned threshold and the subcarrier nudge.
#include "dsc/dsc_symbol_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "dsc_symbol_test_support.h"

namespace selvane::dsc {
namespace {

using test::dxPosition;
using test::rxPosition;

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// Routine individual call, working frequencies 2182/2182, EOS 117, and its
// check character: 22 symbols, so k = 22.
std::vector<int> individualCall() {
    siggen::DscCall c;
    c.format = 120;
    c.address = "002320001";
    c.self = "235012345";
    c.tc1 = 100;
    c.tc2 = 126;
    c.frequencies = siggen::frequencySymbols("2182");
    const auto tx = siggen::frequencySymbols("2182");
    c.frequencies.insert(c.frequencies.end(), tx.begin(), tx.end());
    c.eos = 117;
    return test::withCheck(siggen::buildMessage(c));
}

int invalidWord(int symbol) {
    return siggen::encodeSymbol(symbol) ^ 1;
}

struct LayerFixture : ::testing::Test {
    core::Settings settings;
    core::DecoderRings rings;
    test::RecordingSink sink;
    DscSymbolLayer layer{settings, rings, sink};

    void SetUp() override {
        settings.PartialFlag = 0;
        settings.ChecksumFlag = 0;
        rings.ring.writeIndex = 1234;  // windows wrap around the end of the ring
    }

    void run(const std::vector<int>& words) {
        test::fillRing(rings.ring, words);
        layer.attempt();
    }
};

TEST_F(LayerFixture, CleanCallIsAcceptedWithItsSymbols) {
    const std::vector<int> m = individualCall();
    ASSERT_EQ(m.size(), 23u);
    run(test::windowWords(m));
    ASSERT_EQ(sink.calls.size(), 1u);
    const ReceivedCall& c = sink.calls[0];
    EXPECT_EQ(test::symbolsThroughCheck(c), m);
    EXPECT_EQ(c.k, 22);
    EXPECT_TRUE(c.allValid);
    EXPECT_EQ(c.eccResidue, 0);
    EXPECT_EQ(c.oldestRingIndex, 1234);
    EXPECT_EQ(c.frequencyOffset, 0.0);
    EXPECT_FALSE(c.enhanced.valid);
    // Past the check character the window still holds the DX copies of
    // M[23..43] and RX copies up to M[41]; the filler word 0 is invalid, so
    // the lead of valid symbols ends with the call.
    EXPECT_EQ(c.leadValid, 23);
    EXPECT_EQ(settings.Subcarrier, 1700.0);  // no nudge without auto-tune
}

// Keeps `dx` of the six DX phasing words and `rx` of the eight RX phasing
// words, corrupting the others.
std::vector<int> phasingWith(int dx, int rx) {
    std::vector<int> w = test::windowWords(individualCall());
    for (int n = dx; n < 6; ++n) w[at(2 * n)] = invalidWord(125);
    for (int n = rx; n < 8; ++n) w[at(2 * n + 1)] = invalidWord(111 - n);
    return w;
}

TEST_F(LayerFixture, PhasingNeedsTwoMatchesOfOneKindAndOneOfTheOther) {
    struct Case {
        int dx, rx;
        bool passes;
    };
    const Case cases[] = {{1, 1, false}, {2, 1, true},  {1, 2, true},  {0, 8, false},
                          {6, 0, false}, {2, 0, false}, {0, 2, false}, {6, 8, true}};
    for (const Case& k : cases) {
        sink.calls.clear();
        run(phasingWith(k.dx, k.rx));
        EXPECT_EQ(sink.calls.size(), k.passes ? 1u : 0u) << "dx " << k.dx << " rx " << k.rx;
    }
}

TEST_F(LayerFixture, PhasingMatchesOnlyAtTheirOwnPositions) {
    // Two DX matches, but the RX phasing all 111 (right only at t = 1) and
    // then the same words shifted by one RX slot (right nowhere).
    std::vector<int> w = phasingWith(2, 8);
    for (int n = 0; n < 8; ++n) w[at(2 * n + 1)] = siggen::encodeSymbol(111);
    run(w);
    EXPECT_EQ(sink.calls.size(), 1u);  // dx 2, rx 1
    w = phasingWith(1, 8);
    for (int n = 0; n < 8; ++n) w[at(2 * n + 1)] = siggen::encodeSymbol(111);
    run(w);
    EXPECT_EQ(sink.calls.size(), 1u);  // dx 1, rx 1: no second call
    w = phasingWith(6, 8);
    for (int n = 0; n < 8; ++n) w[at(2 * n + 1)] = siggen::encodeSymbol(110 - n);
    run(w);
    EXPECT_EQ(sink.calls.size(), 1u);  // dx 6, rx 0
}

TEST_F(LayerFixture, EitherCopyAloneGivesTheSymbol) {
    const std::vector<int> m = individualCall();
    for (int i : {0, 1, 7, 21, 22}) {
        for (bool dxLost : {true, false}) {
            sink.calls.clear();
            std::vector<int> w = test::windowWords(m);
            w[at(dxLost ? dxPosition(i) : rxPosition(i))] = invalidWord(m[at(i)]);
            run(w);
            ASSERT_EQ(sink.calls.size(), 1u) << "symbol " << i << (dxLost ? " dx" : " rx");
            EXPECT_EQ(test::symbolsThroughCheck(sink.calls[0]), m);
            EXPECT_TRUE(sink.calls[0].allValid);
            EXPECT_EQ(sink.calls[0].eccResidue, 0);
        }
    }
}

TEST_F(LayerFixture, TheRxCopyWinsWhenBothAreValid) {
    const std::vector<int> m = individualCall();
    std::vector<int> w = test::windowWords(m);
    w[at(dxPosition(5))] = siggen::encodeSymbol(17);
    run(w);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(test::symbolsThroughCheck(sink.calls[0]), m);

    // The RX copy replaced: its value is taken, and the check fails.
    sink.calls.clear();
    w = test::windowWords(m);
    w[at(rxPosition(5))] = siggen::encodeSymbol(17);
    run(w);
    EXPECT_TRUE(sink.calls.empty());
    settings.ChecksumFlag = 1;
    run(w);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].M[5], 17);
    EXPECT_EQ(sink.calls[0].eccResidue, m[5] ^ 17);
    EXPECT_TRUE(sink.calls[0].allValid);
}

TEST_F(LayerFixture, SymbolLostInBothCopies) {
    const std::vector<int> m = individualCall();
    std::vector<int> w = test::windowWords(m);
    w[at(dxPosition(9))] = invalidWord(m[9]);
    w[at(rxPosition(9))] = invalidWord(m[9]);
    run(w);
    EXPECT_TRUE(sink.calls.empty());
    settings.ChecksumFlag = 1;  // the check character cannot rescue it either
    run(w);
    EXPECT_TRUE(sink.calls.empty());
    settings.PartialFlag = 1;  // nine valid symbols lead: too few
    run(w);
    EXPECT_TRUE(sink.calls.empty());

    w = test::windowWords(m);
    w[at(dxPosition(11))] = invalidWord(m[11]);
    w[at(rxPosition(11))] = invalidWord(m[11]);
    run(w);
    ASSERT_EQ(sink.calls.size(), 1u);
    const ReceivedCall& c = sink.calls[0];
    EXPECT_EQ(c.leadValid, 11);
    EXPECT_FALSE(c.allValid);
    EXPECT_EQ(c.M[11], 0);
    EXPECT_EQ(c.k, 22);  // the end of sequence is still found
    EXPECT_EQ(c.eccResidue, m[11]);
}

// With soft decisions a symbol lost in both copies, each wrong in another
// weak bit, is read from the bit sums of both, and the call comes out clean,
// as long as enough of the first twelve symbols arrived identically in both
// copies to show a call is there; otherwise the copies alone decide.
TEST_F(LayerFixture, SoftDecisionsRecoverASymbolLostInBothCopies) {
    const std::vector<int> m = individualCall();
    struct Case {
        int soft;
        int confirmedLead;  // symbols of M[0..11] with both copies intact
        bool clean;
    };
    for (const Case& c : {Case{0, 12, false}, Case{1, 12, true}, Case{1, kGateConfirmed, true},
                          Case{1, kGateConfirmed - 1, false}}) {
        settings.SoftDecisions = c.soft;
        std::vector<int> w = test::windowWords(m);
        // The DX copies of the other leading symbols are damaged: their RX
        // copies still give them, but they are not confirmed.
        for (int i = c.confirmedLead; i < kGateSymbols; ++i)
            if (i != 9) w[at(dxPosition(i))] = invalidWord(m[static_cast<std::size_t>(i)]);
        const int dxBit = 2, rxBit = 6;
        w[at(dxPosition(9))] = siggen::encodeSymbol(m[9]) ^ (1 << dxBit);
        w[at(rxPosition(9))] = siggen::encodeSymbol(m[9]) ^ (1 << rxBit);
        test::fillRing(rings.ring, w);
        for (const auto& [t, bit] : {std::pair{dxPosition(9), dxBit}, std::pair{rxPosition(9), rxBit}})
            for (int q = 0; q < 4; ++q)
                rings.ring.values[at((rings.ring.writeIndex + 40 * t + 4 * bit + q) %
                                     core::kSoftRingSize)] *= 0.2;
        rings.ring.resummarize();
        sink.calls.clear();
        layer.attempt();
        if (!c.clean) {
            EXPECT_TRUE(sink.calls.empty()) << c.soft << " " << c.confirmedLead;
            continue;
        }
        ASSERT_EQ(sink.calls.size(), 1u) << c.soft << " " << c.confirmedLead;
        EXPECT_TRUE(sink.calls[0].allValid);
        EXPECT_EQ(sink.calls[0].eccResidue, 0);
        EXPECT_EQ(test::symbolsThroughCheck(sink.calls[0]), m);
    }
}

TEST_F(LayerFixture, PartialCallNeedsElevenLeadingSymbols) {
    const std::vector<int> m = individualCall();
    for (int kept : {10, 11, 16}) {
        // Everything from M[kept] on is lost (the filler word is invalid).
        const std::vector<int> head(m.begin(), m.begin() + kept);
        for (int partial : {0, 1}) {
            sink.calls.clear();
            settings.PartialFlag = partial;
            settings.ChecksumFlag = 1;
            run(test::windowWords(head));
            const bool expected = partial == 1 && kept > 10;
            ASSERT_EQ(sink.calls.size(), expected ? 1u : 0u) << "kept " << kept;
            if (!expected) continue;
            const ReceivedCall& c = sink.calls[0];
            EXPECT_EQ(c.leadValid, kept);
            EXPECT_FALSE(c.allValid);
            EXPECT_EQ(c.k, kMessageSymbols);  // no end of sequence met
            for (int i = 0; i < kept; ++i) EXPECT_EQ(c.M[at(i)], m[at(i)]);
            for (int i = kept; i < kMessageSymbols; ++i) EXPECT_EQ(c.M[at(i)], 0);
        }
    }
}

TEST_F(LayerFixture, WrongCheckCharacterNeedsTheChecksumFlag) {
    std::vector<int> m = individualCall();
    m.back() ^= 0x21;
    struct Case {
        int partial, checksum;
        bool accepted;
    };
    // A complete call with a bad check also has more than ten leading valid
    // symbols, so the partial rule takes it too.
    const Case cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {1, 1, true}};
    for (const Case& k : cases) {
        sink.calls.clear();
        settings.PartialFlag = k.partial;
        settings.ChecksumFlag = k.checksum;
        run(test::windowWords(m));
        ASSERT_EQ(sink.calls.size(), k.accepted ? 1u : 0u)
            << "partial " << k.partial << " checksum " << k.checksum;
        if (!k.accepted) continue;
        EXPECT_EQ(sink.calls[0].eccResidue, 0x21);
        EXPECT_EQ(test::symbolsThroughCheck(sink.calls[0]), m);
        EXPECT_TRUE(sink.calls[0].allValid);
    }
}

TEST_F(LayerFixture, ResidueRunsFromTheSecondFormatCharacterThroughTheCheck) {
    // Differing format characters: the first is outside the check, so the
    // generator's check (from the second on) is the one that holds.
    std::vector<int> m = individualCall();
    m[0] = 116;
    run(test::windowWords(m));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].eccResidue, 0);
    EXPECT_EQ(sink.calls[0].M[0], 116);
}

TEST_F(LayerFixture, CheckCharacterFollowsTheFirstEndOfSequence) {
    // 120 120, ten symbols, EOS 122, check, then 127 as the next symbol: the
    // scan stops at the first EOS.
    std::vector<int> m = test::withCheck({120, 120, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 122});
    m.push_back(127);
    m.push_back(127);
    run(test::windowWords(m));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].k, 13);
    EXPECT_EQ(sink.calls[0].eccResidue, 0);
}

// A call of `length` symbols with the check character last, no EOS value
// anywhere before its own EOS.
std::vector<int> longCall(int length) {
    std::vector<int> m = {120, 120};
    while (static_cast<int>(m.size()) < length - 2) m.push_back(static_cast<int>(m.size()) % 100);
    m.push_back(127);
    return test::withCheck(m);
}

TEST_F(LayerFixture, CallsReachingTheEndOfTheWindow) {
    // Check character at M[43]: the last one with a DX copy (W[98]); M[42]
    // and M[43] have no RX copy within the window.
    for (int k : {41, 42, 43}) {
        sink.calls.clear();
        run(test::windowWords(longCall(k + 1)));
        ASSERT_EQ(sink.calls.size(), 1u) << "k " << k;
        EXPECT_EQ(sink.calls[0].k, k);
        EXPECT_TRUE(sink.calls[0].allValid);
        EXPECT_EQ(sink.calls[0].eccResidue, 0);
        EXPECT_EQ(sink.calls[0].leadValid, k + 1);
        EXPECT_FALSE(sink.calls[0].enhanced.valid);
    }
    // With the DX copy of M[43] lost nothing else carries it.
    std::vector<int> w = test::windowWords(longCall(44));
    w[at(dxPosition(43))] = invalidWord(0);
    sink.calls.clear();
    run(w);
    EXPECT_TRUE(sink.calls.empty());

    // Check character at M[44] would be sent at W[100]: never complete.
    sink.calls.clear();
    settings.ChecksumFlag = 1;
    run(test::windowWords(longCall(45)));
    EXPECT_TRUE(sink.calls.empty());
    settings.PartialFlag = 1;
    run(test::windowWords(longCall(45)));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].k, 44);
    EXPECT_FALSE(sink.calls[0].allValid);
    EXPECT_EQ(sink.calls[0].leadValid, 44);
}

// E[0..10] after the check character of the individual call.
std::vector<int> withExpansion(const std::vector<int>& e) {
    std::vector<int> m = individualCall();
    m.insert(m.end(), e.begin(), e.end());
    return m;
}

// 100 ^ 12 ^ 34 ^ 56 ^ 78 ^ 0 ^ 60 = 0.
const std::vector<int> kExpansion = {117, 117, 100, 12, 34, 56, 78, 0, 60, 117, 117};

TEST_F(LayerFixture, ExpansionSequenceRefinesThePosition) {
    run(test::windowWords(withExpansion(kExpansion)));
    ASSERT_EQ(sink.calls.size(), 1u);
    const EnhancedPosition& e = sink.calls[0].enhanced;
    EXPECT_TRUE(e.valid);
    EXPECT_NEAR(e.latitudeMinutesAdd, 0.1234, 1e-12);
    EXPECT_NEAR(e.longitudeMinutesAdd, 0.5678, 1e-12);
    EXPECT_TRUE(layer.enhancedPosition().valid);

    // Either copy of each of the eleven is enough.
    std::vector<int> w = test::windowWords(withExpansion(kExpansion));
    for (int j = 0; j < 11; ++j) {
        const int p = 23 + j;
        w[at(j % 2 ? dxPosition(p) : rxPosition(p))] = invalidWord(kExpansion[at(j)]);
    }
    run(w);
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_TRUE(sink.calls[1].enhanced.valid);
}

TEST_F(LayerFixture, ExpansionSequenceRejected) {
    std::vector<std::vector<int>> bad;
    std::vector<int> e = kExpansion;
    e[2] = 101;  // not the opening symbol
    e[8] ^= 1;   // but the check holds
    bad.push_back(e);
    e = kExpansion;
    e[7] = 1;  // the check fails
    bad.push_back(e);
    bad.push_back(kExpansion);  // E[10], outside the check, lost below
    for (std::size_t n = 0; n < bad.size(); ++n) {
        // A valid refinement first, so that each case must rewrite it.
        run(test::windowWords(withExpansion(kExpansion)));
        ASSERT_TRUE(layer.enhancedPosition().valid);
        std::vector<int> w = test::windowWords(withExpansion(bad[n]));
        if (n == 2) {
            w[at(dxPosition(33))] = invalidWord(117);  // E[10] lost in both copies
            w[at(rxPosition(33))] = invalidWord(117);
        }
        sink.calls.clear();
        run(w);
        ASSERT_EQ(sink.calls.size(), 1u) << "case " << n;
        EXPECT_FALSE(sink.calls[0].enhanced.valid) << "case " << n;
        EXPECT_EQ(sink.calls[0].enhanced.latitudeMinutesAdd, 0.0);
        EXPECT_EQ(sink.calls[0].enhanced.longitudeMinutesAdd, 0.0);
        EXPECT_FALSE(layer.enhancedPosition().valid);
    }
}

TEST_F(LayerFixture, RefinementIsRewrittenByEveryPhasedAttemptOnly) {
    run(test::windowWords(withExpansion(kExpansion)));
    ASSERT_TRUE(layer.enhancedPosition().valid);
    // No phasing: the attempt ends before the refinement is touched.
    run(std::vector<int>(kWordWindow, 0));
    EXPECT_TRUE(layer.enhancedPosition().valid);
    // Phasing but nothing acceptable behind it: rewritten all the same.
    run(test::windowWords({120, 120, 1, 2}));
    EXPECT_TRUE(sink.calls.size() == 1u);
    EXPECT_FALSE(layer.enhancedPosition().valid);
}

TEST_F(LayerFixture, ExpansionBeyondTheWindowIsMissing) {
    // k = 32 leaves E[10] at M[43], the last position with a DX copy.
    std::vector<int> m = longCall(33);
    m.insert(m.end(), kExpansion.begin(), kExpansion.end());
    ASSERT_EQ(m.size(), 44u);
    run(test::windowWords(m));
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].k, 32);
    EXPECT_TRUE(sink.calls[0].enhanced.valid);
    // One symbol later E[10] would be sent at W[100].
    m = longCall(34);
    m.insert(m.end(), kExpansion.begin(), kExpansion.end());
    run(test::windowWords(m));
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[1].k, 33);
    EXPECT_FALSE(sink.calls[1].enhanced.valid);
}

// For the tuned threshold: the phasing words carry a DC offset (the
// threshold follows it), the message words none.
std::vector<int> offsetWindow() {
    return test::windowWords(individualCall());
}

void fillWithPhasingOffset(core::SoftBitRing& ring, double offset, double amplitude = 1.0) {
    const std::vector<int> w = offsetWindow();
    test::fillRing(ring, w, amplitude);
    int pos = ring.writeIndex;
    for (int i = 0; i < 640; ++i) {
        ring.values[at(pos)] += offset;
        pos = (pos + 1) % core::kSoftRingSize;
    }
    ring.resummarize();
}

TEST_F(LayerFixture, TunedThresholdJudgesPhasingAndZeroJudgesTheMessage) {
    fillWithPhasingOffset(rings.ring, 1.5);
    layer.attempt();
    EXPECT_TRUE(sink.calls.empty());  // against 0 the Y elements of the phasing read B

    settings.HFmodem2 = 1;
    layer.attempt();
    EXPECT_TRUE(sink.calls.empty());  // auto-tune off: still 0

    settings.AutoTune = 1;
    layer.attempt();
    // Against the threshold (6 - 1.6 = 4.4 for four values of +-1 plus 1.5)
    // the message words would all read Y.
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(test::symbolsThroughCheck(sink.calls[0]), individualCall());
}

TEST_F(LayerFixture, SubcarrierNudgeFollowsTheThreshold) {
    settings.HFmodem2 = 1;
    settings.AutoTune = 1;
    // The 80 oldest values are the first two phasing words: 14 Y and 6 B
    // elements of +-a, plus the offset c. Their mean, 4c - 1.6a, is pulled
    // toward Y; the level between the two tones is 4c.
    struct Case {
        double offset, amplitude;
        int inverted;
        double subcarrierChange;
    };
    const Case cases[] = {{1.5, 1, 0, -1.0},  {1.5, 1, 1, +1.0}, {-0.5, 1, 0, +1.0},
                          {-0.5, 1, 1, -1.0}, {0, 5, 0, 0.0},    {0, 5, 1, 0.0}};
    for (const Case& k : cases) {
        sink.calls.clear();
        settings.HFinv = k.inverted;
        settings.Subcarrier = 1000.0;
        fillWithPhasingOffset(rings.ring, k.offset, k.amplitude);
        layer.attempt();
        ASSERT_EQ(sink.calls.size(), 1u) << "offset " << k.offset;
        const double x = 4.0 * k.offset * (k.inverted ? -1.0 : 1.0);
        EXPECT_NEAR(sink.calls[0].frequencyOffset, 0.79013 * x, 1e-4 * (1.0 + std::abs(x)))
            << "offset " << k.offset << " inverted " << k.inverted;
        EXPECT_EQ(layer.frequencyOffset(), sink.calls[0].frequencyOffset);
        EXPECT_EQ(settings.Subcarrier, 1000.0 + k.subcarrierChange)
            << "offset " << k.offset << " inverted " << k.inverted;
    }

    // A rejected call leaves the subcarrier alone.
    settings.HFinv = 0;
    std::vector<int> broken = offsetWindow();
    for (int i = 3; i < 23; ++i) {
        broken[at(dxPosition(i))] = 0;
        broken[at(rxPosition(i))] = 0;
    }
    test::fillRing(rings.ring, broken, 1.0, 1.5);
    settings.Subcarrier = 1000.0;
    sink.calls.clear();
    layer.attempt();
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(settings.Subcarrier, 1000.0);
}

TEST_F(LayerFixture, NoOffsetWithoutBothSettings) {
    settings.HFmodem2 = 1;
    settings.AutoTune = 1;
    fillWithPhasingOffset(rings.ring, 1.5);
    layer.attempt();
    ASSERT_EQ(sink.calls.size(), 1u);
    ASSERT_NE(layer.frequencyOffset(), 0.0);
    settings.AutoTune = 0;
    test::fillRing(rings.ring, offsetWindow(), 1.0, 0.3);
    const double subcarrier = settings.Subcarrier;
    layer.attempt();
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[1].frequencyOffset, 0.0);
    EXPECT_EQ(layer.frequencyOffset(), 0.0);
    EXPECT_EQ(settings.Subcarrier, subcarrier);
}

}  // namespace
}  // namespace selvane::dsc
