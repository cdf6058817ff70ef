// Random and hostile soft values fed to the character decoder the way the
// demodulator feeds it (one value stored, then an attempt when the countdown
// has run out), with fixed seeds. Whatever arrives, the decoder keeps its
// countdown, credit, clock vote, lines and titles within their bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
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

struct Bench {
    core::Settings settings;
    core::DecoderRings rings;
    core::MessageStore store;
    platform::FakeUi ui;
    NavtexShared shared;
    RecordingLines lines{store};
    NavtexCharDecoder decoder{settings, rings, store, ui, shared, lines};

    int attempts = 0;
    int losses = 0;

    // Stores one value and, as the demodulator does, starts an attempt when
    // the countdown has run out; then checks the decoder's bounds.
    void feed(double v) {
        rings.ring.store(v);
        if (!rings.countdownExpired()) return;
        const bool wasHunting = decoder.hunting();
        decoder.decodeNavtexCharacter();
        ++attempts;
        if (!wasHunting && decoder.hunting()) ++losses;
        check();
    }

    void check() {
        if (decoder.hunting()) {
            ASSERT_EQ(decoder.syncCredit(), 0);
            ASSERT_EQ(rings.decodeCountdown, 0);
        } else {
            ASSERT_GE(decoder.syncCredit(), 1);
            ASSERT_LE(decoder.syncCredit(), 5);
            ASSERT_GE(rings.decodeCountdown, NavtexCharDecoder::kCountdownInSync - 1);
            ASSERT_LE(rings.decodeCountdown, NavtexCharDecoder::kCountdownInSync + 1);
        }
        ASSERT_LE(std::abs(decoder.clockAccumulator()), 1.0);
        ASSERT_LE(store.currentLine().size(), NavtexCharDecoder::kLongestLine);
    }
};

// What may appear in a line: the printing characters of both cases, the
// space and the error character.
std::set<char> printable() {
    const CcirTables t = buildCcirTables();
    std::set<char> out{' ', kErrorCharacter};
    for (const CcirTable* table : {&t.letters, &t.figures})
        for (std::uint8_t c : *table)
            if (c != kCcirInvalid && !(c >= 'a' && c <= 'z')) out.insert(static_cast<char>(c));
    return out;
}

void checkOutput(const Bench& b) {
    const std::set<char> allowed = printable();
    const std::set<std::string> titles = {kTitleHunting, kTitleInSync, kTitleWaitingForZczc,
                                          kTitleReceiving};
    for (const std::string& line : b.lines.lines) {
        EXPECT_LE(line.size(), NavtexCharDecoder::kLongestLine + 1);
        for (char c : line) EXPECT_TRUE(allowed.count(c)) << static_cast<int>(c);
    }
    for (const std::string& t : b.ui.titles) EXPECT_TRUE(titles.count(t)) << t;
}

TEST(NavtexCharFuzz, RandomWordsWithSlipsAndNoise) {
    const CcirTables t = buildCcirTables();
    std::vector<int> valid;
    for (int c = 0; c < 128; ++c)
        if (t.letters[static_cast<std::size_t>(c)] != kCcirInvalid) valid.push_back(c);

    for (std::uint64_t seed : {1u, 2u, 3u}) {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> gauss(0.0, 1.0);
        Bench b;
        b.settings.Strict = static_cast<int>(seed % 2);
        b.rings.ring.writeIndex = static_cast<int>(rng() % core::kSoftRingSize);
        // Stretches of DX/RX-repeated characters at varying noise, broken by
        // dropped or doubled values and by pure noise.
        std::vector<int> recent;
        for (int word = 0; word < 40000; ++word) {
            int code = valid[rng() % valid.size()];
            if (recent.size() >= 5 && word % 2 == 1) code = recent[recent.size() - 5];
            if (unit(rng) < 0.05) code = static_cast<int>(rng() % 128);
            recent.push_back(code);
            const double sigma = (word / 2000) % 3 == 2 ? 3.0 : 0.4;
            for (int bit = 0; bit < 7; ++bit)
                for (int q = 0; q < 4; ++q) {
                    const double level = ((code >> bit) & 1) ? -1.0 : 1.0;
                    b.feed(level + sigma * gauss(rng));
                    if (HasFatalFailure()) return;
                }
            if (unit(rng) < 0.01) b.feed(gauss(rng));  // one value too many
            if (unit(rng) < 0.01) b.shared.receiving = !b.shared.receiving;
        }
        checkOutput(b);
        // The stream did exercise both states and the line rules.
        EXPECT_GT(b.losses, 5) << seed;
        EXPECT_GT(b.lines.lines.size(), 20u) << seed;
    }
}

TEST(NavtexCharFuzz, HostileValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> hostile = {inf,
                                         -inf,
                                         nan,
                                         0.0,
                                         -0.0,
                                         std::numeric_limits<double>::denorm_min(),
                                         std::numeric_limits<double>::max(),
                                         -std::numeric_limits<double>::max(),
                                         1e-300};
    std::mt19937_64 rng(7);
    Bench b;
    for (int n = 0; n < 400000; ++n) {
        double v;
        switch (rng() % 4) {
            case 0:
                v = hostile[rng() % hostile.size()];
                break;
            case 1:
                v = (rng() % 2) ? 1.0 : -1.0;
                break;
            default:
                v = static_cast<double>(static_cast<std::int64_t>(rng() % 2001) - 1000);
        }
        b.feed(v);
        if (HasFatalFailure()) return;
    }
    checkOutput(b);
    EXPECT_GT(b.attempts, 1000);
}

}  // namespace
}  // namespace selvane::navtex
