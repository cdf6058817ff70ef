#include "siggen/navtex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "goertzel.h"
#include "siggen/dsp.h"
#include "siggen/timeline.h"

namespace sg = selvane::siggen;
using selvane::siggen::test::goertzel;

namespace {

std::vector<sg::SitorCode> allSignals() {
    return {sg::sitor::kCarriageReturn, sg::sitor::kLineFeed, sg::sitor::kSpace,
            sg::sitor::kLetters,        sg::sitor::kFigures,  sg::sitor::kAlpha,
            sg::sitor::kBeta,           sg::sitor::kRq};
}

// Characters back to text, following the shifts; signals other than space, CR
// and LF are dropped, an unknown code gives '*'.
std::string readBack(const std::vector<sg::SitorCode>& codes) {
    std::string out;
    bool figures = false;
    for (sg::SitorCode c : codes) {
        if (c == sg::sitor::kLetters) {
            figures = false;
        } else if (c == sg::sitor::kFigures) {
            figures = true;
        } else if (c == sg::sitor::kSpace) {
            out += ' ';
        } else if (c == sg::sitor::kCarriageReturn) {
            out += '\r';
        } else if (c == sg::sitor::kLineFeed) {
            out += '\n';
        } else {
            char found = '*';
            for (char l = 'A'; l <= 'Z'; ++l)
                if (sg::sitorLetter(l) == c) found = l;
            if (figures) {
                found = '*';
                for (int f = 32; f < 127; ++f)
                    if (sg::sitorFigure(static_cast<char>(f)) == c) found = static_cast<char>(f);
            }
            out += found;
        }
    }
    return out;
}

}  // namespace

TEST(SitorCode, ThirtyFourDistinctCombinationsOfFourBAndThreeY) {
    std::set<sg::SitorCode> seen;
    for (char l = 'A'; l <= 'Z'; ++l) {
        const auto c = sg::sitorLetter(l);
        ASSERT_TRUE(c) << l;
        seen.insert(*c);
    }
    for (sg::SitorCode c : allSignals()) seen.insert(c);
    EXPECT_EQ(seen.size(), 34u);
    for (sg::SitorCode c : seen) {
        EXPECT_EQ(sg::sitorBCount(c), 4) << sg::sitorElements(c);
        EXPECT_LT(c, 0x80);
    }
    // Combinations as printed in the ITU-R M.476 table, first element left.
    EXPECT_EQ(sg::sitorElements(*sg::sitorLetter('A')), "BBBYYYB");
    EXPECT_EQ(sg::sitorElements(*sg::sitorLetter('Q')), "YBBBYBY");
    EXPECT_EQ(sg::sitorElements(*sg::sitorLetter('Z')), "BBYYYBB");
    EXPECT_EQ(sg::sitorElements(sg::sitor::kAlpha), "BBBBYYY");
    EXPECT_EQ(sg::sitorElements(sg::sitor::kBeta), "BBYYBBY");
    EXPECT_EQ(sg::sitorElements(sg::sitor::kRq), "YBBYYBB");
    EXPECT_EQ(sg::sitorElements(sg::sitor::kCarriageReturn), "YYYBBBB");
}

TEST(SitorCode, FiguresShareTheirLettersCombinations) {
    const std::vector<std::pair<char, char>> pairs = {
        {'-', 'A'}, {'?', 'B'}, {':', 'C'}, {'3', 'E'}, {'8', 'I'}, {'(', 'K'}, {')', 'L'},
        {'.', 'M'}, {',', 'N'}, {'9', 'O'}, {'0', 'P'}, {'1', 'Q'}, {'4', 'R'}, {'\'', 'S'},
        {'5', 'T'}, {'7', 'U'}, {'=', 'V'}, {'2', 'W'}, {'/', 'X'}, {'6', 'Y'}, {'+', 'Z'}};
    for (const auto& [fig, letter] : pairs)
        EXPECT_EQ(sg::sitorFigure(fig), sg::sitorLetter(letter)) << fig;
    // National-use and control positions are never produced.
    for (char c : {'$', '&', '#', '@', '%', '!', '*', '\0'}) EXPECT_FALSE(sg::sitorFigure(c)) << c;
}

TEST(SitorText, ShiftsGoOnlyWhereTheCaseChanges) {
    using namespace sg::sitor;
    const auto a = *sg::sitorLetter('A');
    const auto b = *sg::sitorLetter('B');
    const auto one = *sg::sitorFigure('1');
    const auto two = *sg::sitorFigure('2');
    EXPECT_EQ(sg::sitorText("ab 12\n1 A"),
              (std::vector<sg::SitorCode>{kLetters, a, b, kSpace, kFigures, one, two,
                                          kCarriageReturn, kLineFeed, one, kSpace, kLetters, a}));
    // A text that starts with figures opens with the figure shift.
    EXPECT_EQ(sg::sitorText("1").front(), kFigures);
    EXPECT_EQ(sg::sitorText(" ").size(), 1u);
    EXPECT_THROW(sg::sitorText("50% OFF"), std::invalid_argument);
    EXPECT_THROW(sg::sitorText("CAFÉ"), std::invalid_argument);
}

TEST(NavtexMessage, HeaderTextAndEnd) {
    EXPECT_EQ(sg::navtexHeader("ZCZC EA01"), "ZCZC EA01");
    EXPECT_EQ(sg::navtexHeader("GB99"), "ZCZC GB99");
    for (const char* bad : {"ZCZCEA01", "ZCZC E101", "ZCZC EA1", "ZCZC ea01", "EA01 ", ""})
        EXPECT_FALSE(sg::navtexHeader(bad)) << bad;
    const auto m =
        sg::navtexMessage("FA12", "WZ 1234\nDOVER STRAIT. BUOY 51-02.4N 001-45.0E UNLIT.");
    EXPECT_EQ(readBack(m),
              "ZCZC FA12\r\nWZ 1234\r\nDOVER STRAIT. BUOY 51-02.4N 001-45.0E UNLIT.\r\nNNNN\r\n");
    // A final newline is not doubled.
    EXPECT_EQ(readBack(sg::navtexMessage("FA12", "X\n")), "ZCZC FA12\r\nX\r\nNNNN\r\n");
    EXPECT_THROW(sg::navtexMessage("12AB", "X"), std::invalid_argument);
}

TEST(NavtexTransmission, PhasingDxRxSpacingAndEnd) {
    const std::vector<sg::SitorCode> chars = sg::sitorText("ZCZC AB");  // 8 with the shift
    sg::NavtexOptions o;
    o.phasingSeconds = 1.0;  // 7.14 pairs of 140 ms: 8
    o.endSeconds = 0.3;      // 3 alphas
    const auto t = sg::buildNavtexTransmission(chars, o);
    ASSERT_EQ(t.phasingPairs, 8u);
    EXPECT_EQ(t.firstMessageSlot, 16u);
    const std::size_t dxCount = 8 + chars.size() + 3;
    ASSERT_EQ(t.slots.size(), 2 * dxCount + 4);
    ASSERT_EQ(t.bits.size(), 7 * t.slots.size());

    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(t.slots[2 * i], sg::sitor::kRq) << i;         // DX during phasing
        EXPECT_EQ(t.slots[2 * i + 5], sg::sitor::kAlpha) << i;  // five slots later
        EXPECT_EQ(t.slots[2 * i + 1], sg::sitor::kAlpha) << i;  // every RX slot
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        EXPECT_EQ(t.slots[16 + 2 * i], chars[i]) << i;
        EXPECT_EQ(t.slots[16 + 2 * i + 5], chars[i]) << i;
    }
    // RX slots between phasing and the first repetition, and the tail, are alpha.
    EXPECT_EQ(t.slots[17], sg::sitor::kAlpha);
    EXPECT_EQ(t.slots[19], sg::sitor::kAlpha);
    for (std::size_t s = 16 + 2 * chars.size(); s < t.slots.size(); s += 2)
        EXPECT_EQ(t.slots[s], sg::sitor::kAlpha) << s;
    EXPECT_EQ(t.slots.back(), sg::sitor::kAlpha);  // RX copy of the last alpha

    // Elements: the first of each slot first, 1 for Y.
    for (std::size_t s = 0; s < t.slots.size(); ++s) {
        const std::string e = sg::sitorElements(t.slots[s]);
        for (std::size_t k = 0; k < 7; ++k) ASSERT_EQ(t.bits[7 * s + k], e[k] == 'Y' ? 1 : 0) << s;
    }

    // Without phasing or end the stream still closes with the last repetition.
    sg::NavtexOptions none;
    none.phasingSeconds = 0.0;
    none.endSeconds = 0.0;
    const auto bare = sg::buildNavtexTransmission(chars, none);
    EXPECT_EQ(bare.slots.size(), 2 * chars.size() + 4);
    EXPECT_EQ(bare.slots.back(), chars.back());
}

TEST(NavtexTransmission, DamageSpoilsOneCopyOnly) {
    const std::vector<sg::SitorCode> chars = sg::sitorText("NAVTEX");
    sg::NavtexOptions o;
    o.phasingSeconds = 0.5;
    const auto clean = sg::buildNavtexTransmission(chars, o);
    const auto d1 = sg::parseNavtexDamage("dx:2");
    const auto d2 = sg::parseNavtexDamage("rx:5");
    ASSERT_TRUE(d1 && d2);
    EXPECT_FALSE(sg::parseNavtexDamage("dx:"));
    EXPECT_FALSE(sg::parseNavtexDamage("tx:1"));
    EXPECT_FALSE(sg::parseNavtexDamage("rx:-1"));
    const auto hit = sg::buildNavtexTransmission(chars, o, {*d1, *d2});
    const std::size_t dx2 = clean.firstMessageSlot + 4;
    const std::size_t rx5 = clean.firstMessageSlot + 10 + 5;
    for (std::size_t s = 0; s < clean.slots.size(); ++s) {
        if (s == dx2 || s == rx5) {
            EXPECT_NE(sg::sitorBCount(hit.slots[s]), 4) << s;
            EXPECT_EQ(sg::sitorBCount(hit.slots[s] ^ clean.slots[s]), 1) << s;
        } else {
            EXPECT_EQ(hit.slots[s], clean.slots[s]) << s;
        }
    }
    EXPECT_THROW(sg::buildNavtexTransmission(chars, o, {{false, chars.size()}}),
                 std::invalid_argument);
}

TEST(NavtexSignal, ElementsReadBackFromTheTonesInBothSenses) {
    const auto t =
        sg::buildNavtexTransmission(sg::navtexMessage("EA01", "TEST 123"), sg::NavtexOptions{});
    for (const bool inverted : {false, true}) {
        sg::ToneOptions tones;
        tones.subcarrier = 1000.0;
        tones.inverted = inverted;
        const sg::FskParams p = sg::dscTones(sg::DscBand::MfHf, tones);
        EXPECT_DOUBLE_EQ(p.baud, sg::kSitorBaud);
        // B is the lower tone in the normal sense.
        EXPECT_DOUBLE_EQ(p.toneB, inverted ? 1085.0 : 915.0);
        EXPECT_DOUBLE_EQ(p.toneY, inverted ? 915.0 : 1085.0);
        sg::FskSignal sig(t.bits, p);
        std::vector<float> audio(static_cast<std::size_t>(sig.duration() * sg::kSampleRate));
        sig.addTo(audio.data(), audio.size(), 0, 0.0);
        int wrong = 0;
        for (std::size_t k = 0; k < t.bits.size(); ++k) {
            const double lower = goertzel(audio, 480 * k, 480, 915.0);
            const double higher = goertzel(audio, 480 * k, 480, 1085.0);
            const int y = (higher > lower) != inverted ? 1 : 0;
            wrong += y != t.bits[k];
        }
        EXPECT_EQ(wrong, 0) << (inverted ? "inverted" : "normal");
        // Ten seconds of phasing (72 pairs), 32 characters, two seconds of alpha.
        EXPECT_NEAR(sig.duration(), 0.07 * (2.0 * (72 + 32 + 15) + 4.0), 1e-9);
    }
}
