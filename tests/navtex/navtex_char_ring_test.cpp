// The character decoder on soft values written by hand into the ring: sync
// hunting, the choice between the DX and RX copies, the sync credit, the
// shifts, line completion, the ring wrap, the status titles and the clock
// vote.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/decoder_rings.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "navtex/ccir476.h"
#include "navtex/navtex_char_decoder.h"
#include "navtex/navtex_shared.h"
#include "platform/fakes/fake_ui.h"
#include "recording_lines.h"

namespace selvane::navtex {
namespace {

using test::RecordingLines;

constexpr int kInvalid = 0x7F;  // seven Y elements

int code(char letter) {
    static const CcirTables t = buildCcirTables();
    for (int c = 0; c < 128; ++c)
        if (t.letters[static_cast<std::size_t>(c)] == static_cast<std::uint8_t>(letter)) return c;
    ADD_FAILURE() << "no code for " << letter;
    return kInvalid;
}

struct Bench {
    // Eight words from the oldest value on, starting `shift` values late (the
    // values before them continue a B element) or, when negative, early: the DX copy in word 0, the
    // RX copy in word 5, `next` in word 1 and idle beta elsewhere.
    void window(int dx, int rx, int next = -1, int shift = 0) {
        std::vector<int> words(8, code('b'));
        words[0] = dx;
        words[5] = rx;
        if (next >= 0) words[1] = next;
        core::SoftBitRing& ring = rings.ring;
        auto put = [&](int i, double v) {
            const int at = (ring.writeIndex + i + core::kSoftRingSize) % core::kSoftRingSize;
            ring.values[static_cast<std::size_t>(at)] = v;
        };
        for (int i = 0; i < shift; ++i) put(i, 1.0);
        int i = shift;
        for (int w : words)
            for (int bit = 0; bit < 7; ++bit)
                for (int q = 0; q < 4; ++q) put(i++, ((w >> bit) & 1) ? -1.0 : 1.0);
    }
    // DX and RX copies of `letter`, each with one bit read the wrong way
    // (weakly, a fifth of the others): -1 for none. Then one attempt.
    void weakPair(char letter, int dxBit, int rxBit) {
        window(code(letter), code(letter));
        const auto weaken = [&](int word, int bit) {
            if (bit < 0) return;
            for (int q = 0; q < 4; ++q) {
                const int at = (rings.ring.writeIndex + word * 28 + bit * 4 + q) % core::kSoftRingSize;
                rings.ring.values[static_cast<std::size_t>(at)] *= -0.2;
            }
        };
        weaken(0, dxBit);
        weaken(5, rxBit);
        decoder.decodeNavtexCharacter();
    }
    // One attempt on a DX/RX pair, as the demodulator would start it.
    void pair(int dx, int rx) {
        window(dx, rx);
        decoder.decodeNavtexCharacter();
    }
    void pair(char dx, char rx) { pair(code(dx), code(rx)); }
    void sync() { pair('E', 'E'); }
    void errors(int n) {
        for (int i = 0; i < n; ++i) pair(kInvalid, kInvalid);
    }
    std::string& line() { return store.currentLine(); }

    core::Settings settings;
    core::DecoderRings rings;
    core::MessageStore store;
    platform::FakeUi ui;
    NavtexShared shared;
    RecordingLines lines{store};
    NavtexCharDecoder decoder{settings, rings, store, ui, shared, lines};
};

TEST(NavtexCharRing, HuntsUntilBothCopiesAgreeThenDecodesThatWindow) {
    Bench b;
    b.decoder.decodeNavtexCharacter();  // an empty ring reads as invalid words
    b.pair('E', 'T');
    b.pair(code('E'), kInvalid);
    b.pair(kInvalid, code('E'));
    EXPECT_TRUE(b.decoder.hunting());
    EXPECT_EQ(b.rings.decodeCountdown, 0);
    EXPECT_EQ(b.ui.redraws, 0);
    EXPECT_TRUE(b.ui.titles.empty());
    EXPECT_EQ(b.line(), "");

    b.sync();
    EXPECT_FALSE(b.decoder.hunting());
    EXPECT_EQ(b.decoder.syncCredit(), 5);
    EXPECT_EQ(b.line(), "E");
    EXPECT_EQ(b.rings.decodeCountdown, NavtexCharDecoder::kCountdownInSync);
    EXPECT_EQ(b.ui.title(), kTitleInSync);
    EXPECT_EQ(b.ui.redraws, 1);
}

TEST(NavtexCharRing, PhasingFindsAndKeepsSyncWithoutText) {
    Bench b;
    // While hunting, RQ followed by alpha in the next slot is enough.
    b.window(code('r'), code('a'), code('a'));
    b.decoder.decodeNavtexCharacter();
    EXPECT_FALSE(b.decoder.hunting());
    EXPECT_EQ(b.line(), "");
    b.errors(3);
    EXPECT_EQ(b.decoder.syncCredit(), 2);
    b.pair('r', 'a');
    EXPECT_EQ(b.decoder.syncCredit(), 5);
    EXPECT_EQ(b.line(), "|||");
    // RQ in both copies is an ordinary match of a signal that prints nothing.
    b.errors(1);
    b.pair('r', 'r');
    EXPECT_EQ(b.decoder.syncCredit(), 5);
    EXPECT_EQ(b.line(), "||||");
}

TEST(NavtexCharRing, ChoosesBetweenCopiesAndKeepsTheCredit) {
    Bench b;
    b.sync();
    b.errors(2);
    ASSERT_EQ(b.decoder.syncCredit(), 3);
    b.pair(code('T'), kInvalid);  // one copy read: neither spends nor restores
    EXPECT_EQ(b.decoder.syncCredit(), 3);
    b.pair(kInvalid, code('Q'));
    EXPECT_EQ(b.decoder.syncCredit(), 3);
    b.pair('T', 'E');  // two different valid copies
    EXPECT_EQ(b.decoder.syncCredit(), 2);
    b.pair('A', 'A');
    EXPECT_EQ(b.decoder.syncCredit(), 5);
    // Signals that print nothing are dropped but still count as good.
    b.errors(1);
    b.pair('b', 'b');
    b.pair('i', 'i');
    b.pair('a', 'a');
    EXPECT_EQ(b.decoder.syncCredit(), 5);
    EXPECT_EQ(b.line(), "E||TQ|A|");
    EXPECT_TRUE(b.lines.lines.empty());
}

TEST(NavtexCharRing, FiveErrorsInARowLoseSyncAndHuntingResumes) {
    Bench b;
    b.sync();
    b.shared.receiving = true;
    b.errors(4);
    EXPECT_FALSE(b.decoder.hunting());
    EXPECT_EQ(b.rings.decodeCountdown, NavtexCharDecoder::kCountdownInSync);
    b.rings.decodeCountdown = 0;
    b.errors(1);
    EXPECT_TRUE(b.decoder.hunting());
    EXPECT_EQ(b.decoder.syncCredit(), 0);
    EXPECT_FALSE(b.shared.receiving);
    EXPECT_EQ(b.ui.title(), kTitleHunting);
    EXPECT_EQ(b.rings.decodeCountdown, 0);  // called again at the next value
    EXPECT_LE(std::abs(b.decoder.clockAccumulator()), 0.02 + 1e-12);
    const int redraws = b.ui.redraws;
    b.errors(1);
    EXPECT_EQ(b.ui.redraws, redraws);
    EXPECT_EQ(b.line(), "E|||||");
    b.sync();
    EXPECT_FALSE(b.decoder.hunting());
    EXPECT_EQ(b.line(), "E|||||E");
}

TEST(NavtexCharRing, ShiftsFollowTheSignalsAndSurviveLossOfSync) {
    Bench b;
    b.pair('f', 'f');
    EXPECT_TRUE(b.decoder.figuresShift());
    b.pair('E', 'E');
    b.pair('Q', 'Q');
    b.pair('s', 's');
    b.pair('H', 'H');
    EXPECT_EQ(b.line(), "31 #");
    b.errors(5);
    ASSERT_TRUE(b.decoder.hunting());
    b.sync();
    EXPECT_EQ(b.line(), "31 #|||||3");
    b.pair('t', 't');
    b.pair('E', 'E');
    EXPECT_EQ(b.line(), "31 #|||||3E");
    b.pair('f', 'f');
    b.decoder.reset();
    EXPECT_FALSE(b.decoder.figuresShift());
}

TEST(NavtexCharRing, LinesCompleteAtLineEndsAtASpaceAfter80AndPast100) {
    Bench b;
    b.sync();
    b.pair('c', 'c');
    b.pair('l', 'l');
    ASSERT_EQ(b.lines.lines.size(), 2u);
    EXPECT_EQ(b.lines.lines[0], "E");
    EXPECT_EQ(b.lines.lines[1], "");

    b.line() = std::string(79, 'X');
    b.pair('s', 's');
    EXPECT_EQ(b.lines.lines.size(), 2u);  // 80 characters
    b.line() = std::string(80, 'X');
    b.pair('s', 's');
    ASSERT_EQ(b.lines.lines.size(), 3u);
    EXPECT_EQ(b.lines.lines[2], std::string(80, 'X') + " ");
    EXPECT_EQ(b.line(), "");

    b.line() = std::string(99, 'X');
    b.pair('E', 'E');
    EXPECT_EQ(b.lines.lines.size(), 3u);  // 100 characters
    b.pair('E', 'E');
    ASSERT_EQ(b.lines.lines.size(), 4u);
    EXPECT_EQ(b.lines.lines[3], std::string(99, 'X') + "EE");

    // Error characters count towards the length like any other.
    b.line() = std::string(100, 'X');
    b.errors(1);
    ASSERT_EQ(b.lines.lines.size(), 5u);
    EXPECT_EQ(b.lines.lines[4].back(), '|');

    // Phasing appends nothing but still completes an over-long line.
    b.line() = std::string(100, 'X');
    b.pair('r', 'a');
    EXPECT_EQ(b.lines.lines.size(), 5u);
    b.line() = std::string(101, 'X');
    b.pair('r', 'a');
    ASSERT_EQ(b.lines.lines.size(), 6u);
    EXPECT_EQ(b.lines.lines[5], std::string(101, 'X'));
}

// With soft decisions, once a message is coming in (four characters of the
// latest sixteen confirmed by both copies), a character neither copy gives
// is read from the bit sums of both; it counts as unreadable for the line's
// drop rule. While the latest characters are not confirmed the copies alone
// decide, and eight unconfirmed characters in a row give sync up.
TEST(NavtexCharRing, SoftDecisionsReadCharactersBothCopiesLose) {
    struct Case {
        int soft;
        int confirmedBefore;
        std::string expected;
        std::size_t softOnly;
    };
    for (const Case& c : {Case{0, 4, "EEEE||", 0}, Case{1, 4, "EEEETO", 2},
                         Case{1, 3, "EEE||", 0}}) {
        Bench b;
        b.settings.SoftDecisions = c.soft;
        for (int i = 0; i < c.confirmedBefore; ++i) b.sync();
        b.weakPair('T', 1, 4);  // both copies invalid, each wrong in another bit
        // Two valid copies that disagree: the strong DX copy wins.
        b.window(code('O'), code('T'));
        for (int i = 5 * 28; i < 6 * 28; ++i) {
            const int at = (b.rings.ring.writeIndex + i) % core::kSoftRingSize;
            b.rings.ring.values[static_cast<std::size_t>(at)] *= 0.3;
        }
        b.decoder.decodeNavtexCharacter();
        EXPECT_EQ(b.line(), c.expected) << c.soft << " " << c.confirmedBefore;
        EXPECT_EQ(b.shared.softOnly, c.softOnly);
    }
    for (const int soft : {0, 1}) {
        Bench b;
        b.settings.SoftDecisions = soft;
        b.sync();
        for (int i = 0; i < 8; ++i) b.pair(code('E'), kInvalid);  // one valid copy: no spend
        EXPECT_EQ(b.decoder.hunting(), soft == 1);
    }
}

TEST(NavtexCharRing, ReadsWordsAcrossTheRingWrap) {
    // Oldest value such that word 0, word 5 or a single bit straddles 3999/0.
    for (int start : {3990, 3850, 3999, 3998, 3800}) {
        Bench b;
        b.rings.ring.writeIndex = start;
        b.pair('K', 'K');
        b.pair(kInvalid, code('J'));
        b.pair(code('W'), kInvalid);
        EXPECT_EQ(b.line(), "KJW") << start;
    }
}

TEST(NavtexCharRing, TitlesFollowTheStrictSettingAndTheReceivingFlag) {
    Bench b;
    b.sync();
    EXPECT_EQ(b.ui.title(), kTitleInSync);
    b.settings.Strict = 1;
    b.sync();
    EXPECT_EQ(b.ui.title(), kTitleWaitingForZczc);
    b.shared.receiving = true;
    b.sync();
    EXPECT_EQ(b.ui.title(), kTitleReceiving);
    EXPECT_EQ(b.shared.receiving, true);  // only loss of sync or a reset clears it

    const int redraws = b.ui.redraws;
    b.decoder.reset();
    EXPECT_EQ(b.ui.title(), kTitleHunting);
    EXPECT_EQ(b.ui.redraws, redraws + 1);
    EXPECT_FALSE(b.shared.receiving);
    EXPECT_TRUE(b.decoder.hunting());
    EXPECT_EQ(b.decoder.syncCredit(), 0);
    EXPECT_EQ(b.decoder.clockAccumulator(), 0.0);
}

// Accumulator after one in-sync attempt whose bits start `shift` values into
// the window.
double oneVote(NavtexCharDecoder::ClockVote vote, int shift) {
    Bench b;
    b.decoder.setClockVote(vote);
    b.window(code('R'), code('R'), code('Y'), shift);
    b.decoder.decodeNavtexCharacter();
    EXPECT_FALSE(b.decoder.hunting());
    return b.decoder.clockAccumulator();
}

TEST(NavtexCharRing, ClockVoteWeighsTheValuesEitherSideOfTheBoundary) {
    using V = NavtexCharDecoder::ClockVote;
    // Bits starting a value late mean the window is early: move it later;
    // bits starting a value early, move it earlier.
    EXPECT_DOUBLE_EQ(oneVote(V::AcrossBoundary, 1), 0.02);
    EXPECT_DOUBLE_EQ(oneVote(V::AcrossBoundary, -1), -0.02);
    EXPECT_DOUBLE_EQ(oneVote(V::AcrossBoundary, 0), 0.0);
    // The halves vote also moves an aligned window.
    EXPECT_DOUBLE_EQ(oneVote(V::Halves, 0), 0.02);
    EXPECT_DOUBLE_EQ(oneVote(V::Halves, 1), 0.02);
    EXPECT_DOUBLE_EQ(oneVote(V::Halves, -1), -0.02);
}

TEST(NavtexCharRing, FiftyVotesOneWayMoveTheWindowByOneValue) {
    for (int shift : {1, -1}) {
        Bench b;
        std::vector<int> countdowns;
        for (int n = 0; n < 120; ++n) {
            b.window(code('R'), code('R'), code('Y'), shift);
            b.decoder.decodeNavtexCharacter();
            countdowns.push_back(b.rings.decodeCountdown);
        }
        const int moved = shift == 1 ? 56 : 54;
        int moves = 0;
        for (int c : countdowns) {
            if (c == moved)
                ++moves;
            else
                EXPECT_EQ(c, NavtexCharDecoder::kCountdownInSync);
        }
        EXPECT_EQ(moves, 2) << shift;
        EXPECT_LT(std::abs(b.decoder.clockAccumulator()), 1.0);
    }
}

}  // namespace
}  // namespace selvane::navtex
