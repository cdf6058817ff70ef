// The RTCM byte stream for GNSS software against the signal generator's own
// words and 6-of-8 bytes (written separately from the standard), and read back
// through the receiver's parity check.
#include "dgps/rtcm_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "siggen/rtcm.h"

namespace selvane::dgps {
namespace {

namespace sg = siggen;

// Builds the decoder-side frame that the encoder takes. Health is always 5, and both length and
// wordCount are the number of data words. The words are copied into the frame's fixed `words`
// array, so the caller must not pass more words than that array holds.
RtcmFrame frameOf(int type, int station, int zcount, int sequence,
                  const std::vector<std::uint32_t>& words) {
    RtcmFrame f;
    f.messageType = type;
    f.stationId = station;
    f.zCount = zcount;
    f.sequence = sequence;
    f.health = 5;
    f.length = f.wordCount = static_cast<int>(words.size());
    for (std::size_t k = 0; k < words.size(); ++k) f.words[k] = words[k];
    return f;
}

// All four frames go through one encoder in turn, so each frame's first word depends on the last
// parity bits of the frame before it. The reference writer starts with D29* and D30* both 0 and
// writes the same headers and words. Its bit stream is then packed into 6-of-8 bytes, which the
// encoder's concatenated output must match byte for byte. The type 6 frame has no data words, so
// only its two header words are sent.
TEST(RtcmStream, FramesAsTheGeneratorSendsThemBackToBack) {
    const std::vector<RtcmFrame> frames = {
        frameOf(3, 440, 2058, 0, sg::rtcmType3(4054867.52, -173643.08, 4903787.13)),
        frameOf(16, 1023, 5999, 7, sg::rtcmType16("RTCM OK")),
        frameOf(6, 0, 0, 1, {}),
        frameOf(9, 268, 416, 3, sg::rtcmType1or9({{13, 0, 40, -1.5, 0.01, {}}})),
    };
    RtcmStreamEncoder encoder;
    sg::RtcmBitWriter reference(false, false);
    std::string bytes;
    for (const RtcmFrame& f : frames) {
        bytes += encoder.frame(f);
        sg::RtcmFrame g;
        g.header = {f.messageType, f.stationId, f.zCount, f.sequence, f.health};
        // Only the first wordCount entries are real data; the rest of the fixed array is ignored.
        g.data.assign(f.words.begin(), f.words.begin() + f.wordCount);
        reference.frame(g);
    }
    const std::vector<std::uint8_t> expected = sg::sixOfEightFromBits(reference.bits());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);

    // Each word passes the receiver's parity with the two bits before it.
    const std::vector<std::uint8_t> bits = sg::bitsFromSixOfEight(expected);
    // The bytes must unpack to whole 30-bit words, or the word loop below would read past the end.
    ASSERT_EQ(bits.size() % 30, 0U);
    std::uint32_t previous = 0;
    for (std::size_t w = 0; w < bits.size() / 30; ++w) {
        std::uint32_t word = 0;
        // Bits are gathered most significant first, so the 24 data bits end up above the 6 parity
        // bits.
        for (std::size_t b = 0; b < 30; ++b) word = (word << 1) | bits[w * 30 + b];
        // The receiver's check wants the previous word's last two bits in bits 31 and 30.
        // `previous` starts at 0, which matches the reference writer created with (false, false).
        EXPECT_TRUE(checkRtcmParity(((previous & 3U) << 30) | word).good) << "word " << w;
        previous = word;
    }
}

TEST(RtcmStream, WordAfterD30SetIsSentInverted) {
    const std::uint32_t data = 0x66ABCD;
    // When D30* is 1, the 24 data bits go out inverted. Shifting right by 6 drops the parity bits,
    // and 0x66ABCD ^ 0xFFFFFF gives 0x995432.
    EXPECT_EQ(encodeRtcmWord(0, 1, data) >> 6, data ^ 0xFFFFFFU);
    // Only D30* decides the inversion; with D29* set and D30* clear, the data bits go out
    // unchanged.
    EXPECT_EQ(encodeRtcmWord(1, 0, data) >> 6, data);
    // All four combinations of D29* and D30* must match the generator's word. Note that the
    // generator takes the data first and the two bits last.
    for (std::uint32_t d29 : {0U, 1U})
        for (std::uint32_t d30 : {0U, 1U})
            EXPECT_EQ(encodeRtcmWord(d29, d30, data), sg::encodeRtcmWord(data, d29, d30));
}

}  // namespace
}  // namespace selvane::dgps
