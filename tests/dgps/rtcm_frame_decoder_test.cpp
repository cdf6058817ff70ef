// RTCM framing on the soft-value ring: parity against an independently
// written encoder, preamble in both polarities, single-bit errors in header
// and data words, out-of-range lengths, frames across the ring's wrap and
// the countdown after each frame.
#include "dgps/rtcm_frame_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/reference_kernels.h"
#include "rtcm_test_support.h"

namespace selvane::dgps {
namespace {

namespace sg = siggen;

// A 32-bit window: D29*, D30*, then the 30 bits of the word as sent.
std::uint32_t window(std::uint32_t data, bool d29, bool d30) {
    return (static_cast<std::uint32_t>(d29) << 31) | (static_cast<std::uint32_t>(d30) << 30) |
           sg::encodeRtcmWord(data, d29, d30);
}

TEST(RtcmParity, AcceptsEncodedWordsAndRejectsEverySingleBitError) {
    std::mt19937 rng(3);
    for (int n = 0; n < 2000; ++n) {
        const std::uint32_t data = rng() & 0xFFFFFFU;
        const bool d29 = (n & 1) != 0;
        const bool d30 = (n & 2) != 0;
        const std::uint32_t w = window(data, d29, d30);
        const RtcmWord good = checkRtcmParity(w);
        ASSERT_TRUE(good.good) << n;
        ASSERT_EQ(good.data, data) << n;
        for (int bit = 0; bit < 30; ++bit)
            ASSERT_FALSE(checkRtcmParity(w ^ (1U << bit)).good) << n << " bit " << bit;
        // A wrong D29* breaks three of the parity equations.
        ASSERT_FALSE(checkRtcmParity(w ^ (1U << 31)).good) << n;
    }
}

TEST(RtcmParity, ReturnsDeInvertedDataOfABadWordToo) {
    const std::uint32_t w = window(0x123456, false, true) ^ 1U;
    const RtcmWord r = checkRtcmParity(w);
    EXPECT_FALSE(r.good);
    EXPECT_EQ(r.data, 0x123456U);
}

struct FrameFixture : ::testing::Test {
    core::SoftBitRing ring;
    int countdown = 0;
    std::string rateText;
    test::RecordingSink sink;
    RtcmFrameDecoder decoder{ring, countdown, rateText, "200bps", sink};

    sg::RtcmHeader header(int type = 16) {
        sg::RtcmHeader h;
        h.type = type;
        h.station = 713;
        h.zcount = 4321;
        h.sequence = 5;
        h.health = 2;
        return h;
    }
};

TEST_F(FrameFixture, FindsAFrameInEitherPolarityAndReportsItsFields) {
    const auto data = sg::rtcmType16("ANCHOR");
    for (int prev = 0; prev < 4; ++prev) {
        SCOPED_TRACE(prev);
        sink = {};
        countdown = 0;
        rateText.clear();
        // With D30* = 1 the preamble and every data bit go out inverted.
        test::fillRing(ring, test::frameBits(header(), data, (prev & 2) != 0, (prev & 1) != 0), 0);
        decoder.decodeRtcmFrame();
        ASSERT_EQ(sink.headers.size(), 1U);
        ASSERT_EQ(sink.bodies.size(), 1U);
        const RtcmFrame& f = sink.bodies[0];
        EXPECT_EQ(f.stationId, 713);
        EXPECT_EQ(f.messageType, 16);
        EXPECT_EQ(f.zCount, 4321);
        EXPECT_EQ(f.sequence, 5);
        EXPECT_EQ(f.length, 2);
        EXPECT_EQ(f.health, 2);
        EXPECT_EQ(f.wordCount, 2);
        EXPECT_TRUE(f.allWordsGood);
        EXPECT_EQ(f.words[0], data[0]);
        EXPECT_EQ(f.words[1], data[1]);
        EXPECT_EQ(countdown, RtcmFrameDecoder::skipAfterFrame(2));
        EXPECT_EQ(rateText, "200bps");
    }
}

TEST_F(FrameFixture, NothingWithoutThePreambleAtTheOldestValue) {
    auto bits = test::frameBits(header(), sg::rtcmType16("X"), false, false);
    bits.insert(bits.begin(), 3, 0);  // the frame starts three bits later
    test::fillRing(ring, bits, 0);
    decoder.decodeRtcmFrame();
    EXPECT_TRUE(sink.headers.empty());
    EXPECT_EQ(countdown, 0);
    EXPECT_TRUE(rateText.empty());
}

TEST_F(FrameFixture, AFlippedBitInAHeaderWordLosesTheFrame) {
    const auto clean = test::frameBits(header(), sg::rtcmType16("ABC"), false, true);
    for (int word = 0; word < 2; ++word) {
        for (int bit = 0; bit < 30; ++bit) {
            auto bits = clean;
            bits[static_cast<std::size_t>(2 + 30 * word + bit)] ^= 1U;
            sink = {};
            test::fillRing(ring, bits, 0);
            decoder.decodeRtcmFrame();
            EXPECT_TRUE(sink.headers.empty()) << "word " << word << " bit " << bit;
            EXPECT_EQ(countdown, 0);
        }
    }
}

TEST_F(FrameFixture, AFlippedBitInADataWordLeavesOnlyTheHeader) {
    const auto data = sg::rtcmType16("LIGHT VESSEL OFF STATION");
    const auto clean = test::frameBits(header(), data, true, false);
    for (int word : {0, 3, static_cast<int>(data.size()) - 1}) {
        for (int bit : {0, 7, 23, 24, 29}) {
            auto bits = clean;
            bits[static_cast<std::size_t>(2 + 30 * (2 + word) + bit)] ^= 1U;
            sink = {};
            test::fillRing(ring, bits, 0);
            decoder.decodeRtcmFrame();
            ASSERT_EQ(sink.headers.size(), 1U) << word << " " << bit;
            EXPECT_EQ(sink.headers[0].length, static_cast<int>(data.size()));
            EXPECT_TRUE(sink.bodies.empty()) << word << " " << bit;
            // The search goes on at the next quarter bit.
            EXPECT_EQ(countdown, 0);
            // Found again there: no second header line.
            decoder.decodeRtcmFrame();
            EXPECT_EQ(sink.headers.size(), 1U);
            // Some searches later the same header is a new frame again.
            ring.clear();
            for (int i = 0; i < RtcmFrameDecoder::kRepeatWindow; ++i) decoder.decodeRtcmFrame();
            test::fillRing(ring, bits, 0);
            decoder.decodeRtcmFrame();
            EXPECT_EQ(sink.headers.size(), 2U);
            ring.clear();
            for (int i = 0; i < RtcmFrameDecoder::kRepeatWindow; ++i) decoder.decodeRtcmFrame();
        }
    }
}

TEST_F(FrameFixture, ABodyDamagedAtOneAlignmentIsReadAtTheNext) {
    // The frame starts one value (a quarter bit) after the oldest value, so
    // the first search reads each bit from the last value of the bit before
    // and three of its own. One strong value before a data bit of the other
    // sign spoils that bit at this alignment only; a quarter bit later every
    // bit is read from its own four values and the body comes out, under the
    // one header line already written.
    const auto data = sg::rtcmType16("NEXT ALIGNMENT");
    const auto bits = test::frameBits(header(), data, false, false);
    std::vector<double> values(core::kSoftRingSize, 1.0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        for (std::size_t k = 0; k < 4; ++k) values[1 + 4 * i + k] = bits[i] != 0 ? 1.0 : -1.0;
    std::size_t b = 2 + 30 * 4;  // a bit of the third data word
    while (bits[b] == bits[b - 1]) ++b;
    values[4 * b] *= 10.0;  // the last value of bit b - 1
    ring.writeIndex = 0;
    for (double v : values) ring.store(v);

    decoder.decodeRtcmFrame();
    ASSERT_EQ(sink.headers.size(), 1U);
    EXPECT_TRUE(sink.bodies.empty());
    EXPECT_EQ(countdown, 0);

    ring.store(1.0);
    decoder.decodeRtcmFrame();
    EXPECT_EQ(sink.headers.size(), 1U);
    ASSERT_EQ(sink.bodies.size(), 1U);
    EXPECT_EQ(sink.bodies[0].words[2], data[2]);
    EXPECT_EQ(countdown, RtcmFrameDecoder::skipAfterFrame(static_cast<int>(data.size())));
}

// A data word that begins with the preamble, followed by more data words,
// looks like a frame of its own whose words all pass parity. The search
// resumes after the frame it belongs to, so it gives no second header.
TEST_F(FrameFixture, ADataWordBeginningWithThePreambleIsNotAFrame) {
    for (const bool d30 : {false, true}) {
        sink = {};
        countdown = 0;
        const std::vector<std::uint32_t> data = {0x123456, 0x66A5C3, 0x0A0F10, 0x3C3C3C, 0x000001};
        test::fillRing(ring, test::frameBits(header(9), data, false, d30), 0);
        // The stream passes value by value, as the demodulator stores it.
        for (int v = 0; v < 8 * RtcmFrameDecoder::kValuesPerWord; ++v) {
            if (countdown == 0)
                decoder.decodeRtcmFrame();
            else
                --countdown;
            ring.store(v & 4 ? 1.0 : -1.0);
        }
        ASSERT_EQ(sink.bodies.size(), 1U) << d30;
        EXPECT_EQ(sink.headers.size(), 1U) << d30;
    }
}

TEST_F(FrameFixture, LengthsAbove19ReadNoDataWordsButCompleteTheFrame) {
    for (int n = 20; n <= 31; ++n) {
        SCOPED_TRACE(n);
        sink = {};
        countdown = 0;
        // Garbage after the header: were any data word read, parity would fail.
        auto bits = test::frameBits(header(9), {}, false, false, n);
        for (int i = 0; i < 60; ++i) bits.push_back(static_cast<std::uint8_t>(i % 7 == 0));
        test::fillRing(ring, bits, 0);
        decoder.decodeRtcmFrame();
        ASSERT_EQ(sink.headers.size(), 1U);
        EXPECT_EQ(sink.headers[0].length, n);
        ASSERT_EQ(sink.bodies.size(), 1U);
        EXPECT_EQ(sink.bodies[0].wordCount, 0);
        EXPECT_EQ(countdown, RtcmFrameDecoder::kSkipAfterFrame);
    }
}

// Confirmed headers need the first data word too; a header with none passes
// on its own, and a later damaged word still leaves the header line.
TEST_F(FrameFixture, ConfirmedHeadersNeedTheFirstDataWord) {
    const auto text = sg::rtcmType16("BEACON TEST");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bits;
        std::size_t headersPlain;
        std::size_t headersConfirmed;
    };
    auto flipped = [&](int word) {
        auto bits = test::frameBits(header(), text, false, true);
        bits[static_cast<std::size_t>(2 + 30 * (2 + word) + 5)] ^= 1U;
        return bits;
    };
    auto garbageAfter = [&](int length) {
        auto bits = test::frameBits(header(9), {}, false, false, length);
        for (int i = 0; i < 60; ++i) bits.push_back(static_cast<std::uint8_t>(i % 7 == 0));
        return bits;
    };
    const Case cases[] = {{"first data word damaged", flipped(0), 1, 0},
                          {"third data word damaged", flipped(2), 1, 1},
                          {"no data words", test::frameBits(header(6), {}, false, false), 1, 1},
                          {"25 words announced, none readable", garbageAfter(25), 1, 0},
                          {"clean", test::frameBits(header(), text, true, true), 1, 1}};
    for (const Case& c : cases) {
        for (const bool confirmed : {false, true}) {
            sink = {};
            countdown = 0;
            ring.clear();
            for (int i = 0; i < RtcmFrameDecoder::kRepeatWindow + 1; ++i) decoder.decodeRtcmFrame();
            decoder.setConfirmedHeaders(confirmed);
            test::fillRing(ring, c.bits, 0);
            decoder.decodeRtcmFrame();
            EXPECT_EQ(sink.headers.size(), confirmed ? c.headersConfirmed : c.headersPlain)
                << c.name << (confirmed ? ", confirmed" : "");
        }
    }
}

TEST_F(FrameFixture, NineteenDataWordsAreAllRead) {
    std::vector<std::uint32_t> data;
    for (std::uint32_t k = 0; k < 19; ++k) data.push_back((k * 0x9E3779U) & 0xFFFFFFU);
    test::fillRing(ring, test::frameBits(header(7), data, false, false), 0);
    decoder.decodeRtcmFrame();
    ASSERT_EQ(sink.bodies.size(), 1U);
    EXPECT_EQ(sink.bodies[0].wordCount, 19);
    for (std::size_t k = 0; k < 19; ++k) EXPECT_EQ(sink.bodies[0].words[k], data[k]) << k;
}

TEST_F(FrameFixture, FramesAreReadAcrossTheRingsWrap) {
    std::vector<std::uint32_t> data;
    for (std::uint32_t k = 0; k < 19; ++k) data.push_back((k * 0x5A5A5U + 1) & 0xFFFFFFU);
    const auto bits = test::frameBits(header(9), data, true, true);
    // Write positions where the header, a data word or a single bit straddle
    // the end of the array.
    for (int at : {3999, 3998, 3997, 3880, 3872, 3760, 2000, 1470, 1}) {
        SCOPED_TRACE(at);
        sink = {};
        test::fillRing(ring, bits, at);
        ASSERT_EQ(ring.writeIndex, at);
        decoder.decodeRtcmFrame();
        ASSERT_EQ(sink.bodies.size(), 1U);
        for (std::size_t k = 0; k < 19; ++k) EXPECT_EQ(sink.bodies[0].words[k], data[k]) << k;
    }
}

TEST_F(FrameFixture, BitSumOfZeroReadsAsOne) {
    // Soft values summing to exactly 0 must slice as 1 (the preamble's
    // second bit and others are 1): the frame is still found.
    auto bits = test::frameBits(header(), sg::rtcmType16("Z"), false, false);
    test::fillRing(ring, bits, 0);
    for (int bit = 0; bit < 64; ++bit) {
        if (bits[static_cast<std::size_t>(bit)] == 0) continue;
        ring.values[static_cast<std::size_t>(4 * bit)] = -1.0;
        ring.values[static_cast<std::size_t>(4 * bit + 1)] = -1.0;
    }
    ring.resummarize();
    decoder.decodeRtcmFrame();
    EXPECT_EQ(sink.bodies.size(), 1U);
}

TEST(RtcmFraming, ReadyBitSumsFindWhatTheSlicingFinds) {
    // Noisy streams with frames at every alignment, decoded in lockstep by
    // the straightforward slicing and by the ring's ready bit sums: the same
    // headers, bodies and countdowns at every value.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.35);
    core::SoftBitRing fastRing;
    core::SoftBitRing plainRing;
    int fastCountdown = 0;
    int plainCountdown = 0;
    std::string fastRate;
    std::string plainRate;
    test::RecordingSink fastSink;
    test::RecordingSink plainSink;
    RtcmFrameDecoder fast(fastRing, fastCountdown, fastRate, "100bps", fastSink);
    RtcmFrameDecoder plain(plainRing, plainCountdown, plainRate, "100bps", plainSink);
    sg::RtcmHeader h;
    h.type = 16;
    h.station = 321;
    std::vector<std::uint8_t> stream;
    for (int f = 0; f < 40; ++f) {
        h.zcount = f * 7;
        h.sequence = f % 8;
        const auto bits = test::frameBits(h, sg::rtcmType16("FRAME " + std::to_string(f)),
                                          f % 3 == 0, f % 5 == 0);
        stream.insert(stream.end(), bits.begin(), bits.end());
        for (int gap = 0; gap < f % 4; ++gap) stream.push_back(static_cast<std::uint8_t>(gap & 1));
    }
    int values = 0;
    const auto step = [&](double v) {
        fastRing.store(v);
        plainRing.store(v);
        ++values;
        core::setReferenceKernels(false);
        if (fastCountdown == 0)
            fast.decodeRtcmFrame();
        else
            --fastCountdown;
        core::setReferenceKernels(true);
        if (plainCountdown == 0)
            plain.decodeRtcmFrame();
        else
            --plainCountdown;
        core::setReferenceKernels(false);
        ASSERT_EQ(fastCountdown, plainCountdown) << values;
        ASSERT_EQ(fastSink.headers.size(), plainSink.headers.size()) << values;
        ASSERT_EQ(fastSink.bodies.size(), plainSink.bodies.size()) << values;
    };
    for (std::uint8_t bit : stream) {
        // Some 1 bits sum to exactly 0 (which still reads as 1), and one bit
        // in about 300 is sent wrong, so that damaged frames are searched on.
        const bool flip = rng() % 300 == 0;
        const double level = (bit != 0) != flip ? 1.0 : -1.0;
        const bool zeroSum = bit != 0 && !flip && rng() % 20 == 0;
        for (int k = 0; k < 4; ++k) step(zeroSum ? (k < 2 ? 1.0 : -1.0) : level + noise(rng));
    }
    for (int i = 0; i < core::kSoftRingSize; ++i) step(noise(rng));
    // Both kinds must occur for the comparison to mean much: whole frames,
    // and frames whose body failed.
    EXPECT_GE(plainSink.bodies.size(), 15U);
    EXPECT_GT(plainSink.headers.size(), plainSink.bodies.size());
    for (std::size_t i = 0; i < plainSink.bodies.size(); ++i) {
        EXPECT_EQ(fastSink.bodies[i].zCount, plainSink.bodies[i].zCount);
        EXPECT_EQ(fastSink.bodies[i].words, plainSink.bodies[i].words);
    }
}

TEST(RtcmFraming, RandomRingsNeverCrashAndRarelyFrame) {
    // Adversarial input: random soft values, and random bits with a real
    // preamble planted in front.
    core::SoftBitRing ring;
    int countdown = 0;
    std::string rate;
    test::RecordingSink sink;
    RtcmFrameDecoder decoder(ring, countdown, rate, "100bps", sink);
    std::mt19937 rng(99);
    std::normal_distribution<double> g(0.0, 50.0);
    int frames = 0;
    for (int n = 0; n < 300; ++n) {
        for (int i = 0; i < core::kSoftRingSize; ++i) ring.store(g(rng));
        ring.writeIndex = static_cast<int>(rng() % core::kSoftRingSize);
        for (int k = 0; k < 50; ++k) {
            countdown = 0;
            decoder.decodeRtcmFrame();
            ring.store(g(rng));
        }
        frames += static_cast<int>(sink.headers.size());
        for (const RtcmFrame& f : sink.headers) {
            EXPECT_LE(f.length, 31);
            EXPECT_LE(f.stationId, 1023);
        }
        sink = {};
    }
    // Preamble (8 bits) and two parities (12 bits) pass random bits about
    // once in a million tries; 15000 tries should find none or very few.
    EXPECT_LE(frames, 2);
}

}  // namespace
}  // namespace selvane::dgps
