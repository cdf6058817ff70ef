#pragma once
// RTCM SC-104 version 2 framing on a ring of soft values: word and frame
// synchronisation are found afresh for every frame by the preamble of the
// first header word together with its parity, both header words and every
// data word are checked with the parity of the GPS navigation message, and
// the frame goes to a sink for the message decoding.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "core/decoder_rings.h"

namespace selvane::dgps {

inline constexpr int kRtcmMaxDataWords = 19;

struct RtcmFrame {
    int stationId = 0;    // 10 bits
    int messageType = 0;  // 6 bits
    int zCount = 0;       // modified Z-count, 13 bits of 0.6 s
    int sequence = 0;     // 3 bits
    int length = 0;       // data words announced, 5 bits
    int health = 0;       // 3 bits
    // Data words read: `length`, or 0 when the length exceeds 19.
    int wordCount = 0;
    // Data words, 24 bits each with the first bit sent in bit 23; the first
    // `wordCount` are valid.
    std::array<std::uint32_t, kRtcmMaxDataWords> words{};
    bool allWordsGood = false;
};

struct RtcmWord {
    bool good = false;
    std::uint32_t data = 0;  // d1..d24, d1 in bit 23, inversion undone
};

// D25..D30 of a word whose 24 data bits (de-inverted, d1 in bit 23) follow a
// word that ended with D29*, D30*.
std::uint32_t rtcmParity(std::uint32_t d29, std::uint32_t d30, std::uint32_t data);

// Checks one word in a 32-bit window: bit 31 is the previous word's D29,
// bit 30 its D30, bits 29..6 the data bits as sent and bits 5..0 D25..D30.
// The data bits are returned de-inverted whether or not the word is good.
RtcmWord checkRtcmParity(std::uint32_t window);

// The 32 bits starting `offset` values after the oldest value of the ring,
// four values per bit: a bit is 1 when its four values sum to 0 or more.
std::uint32_t readRtcmWindow(const core::SoftBitRing& ring, int offset);
// The same for the first `bits` bits (up to 32, the first in the highest
// place), from the ring's bit sums; only while those are current.
std::uint32_t readSummedBits(const core::SoftBitRing& ring, int offset, int bits);

class RtcmFrameSink {
  public:
    virtual ~RtcmFrameSink() = default;
    // After the second header word passed parity.
    virtual void writeRtcmHeader(const RtcmFrame& frame) = 0;
    // After every data word passed parity.
    virtual void decodeRtcmBody(const RtcmFrame& frame) = 0;
};

class RtcmFrameDecoder {
  public:
    static constexpr int kValuesPerBit = 4;
    static constexpr int kValuesPerWord = 30 * kValuesPerBit;
    // Values to pass after a frame whose every word passed before searching
    // again: to the end of the frame, where the next one can start. A frame
    // of no data words (or of more than can be read) is passed by its two
    // header words. Searching inside a frame that was read whole would find a
    // data word that happens to begin with the preamble, and take it and the
    // words after it, all of which pass parity, for a frame of its own.
    static constexpr int kSkipAfterFrame = 239;
    static constexpr int skipAfterFrame(int dataWords) {
        return kSkipAfterFrame + dataWords * kValuesPerWord;
    }
    // A damaged frame is searched on a quarter bit at a time, so that a
    // neighbouring alignment can still read its body; the same two header
    // words found again within this many searches are not written twice.
    static constexpr int kRepeatWindow = 8;

    // `rateText` is the text every decoder writes its `rate` into when it
    // finds a header (shared by the decoders of both rates).
    RtcmFrameDecoder(const core::SoftBitRing& ring, int& decodeCountdown, std::string& rateText,
                     std::string rate, RtcmFrameSink& sink)
        : ring_(ring),
          countdown_(decodeCountdown),
          rateText_(rateText),
          rate_(std::move(rate)),
          sink_(sink) {}

    // One search at the oldest value of the ring; called after each stored
    // value while the countdown is 0.
    void decodeRtcmFrame();

    // With confirmed headers a header is taken only when the frame's first
    // data word passes parity too (a frame that announces none needs only
    // its header). Two header words pass by chance about once an hour of
    // noise; the third word makes that some twenty times rarer, at the cost
    // of the header line of a frame whose first data word is lost.
    void setConfirmedHeaders(bool on) { confirmedHeaders_ = on; }

  private:
    const core::SoftBitRing& ring_;
    int& countdown_;
    std::string& rateText_;
    std::string rate_;
    RtcmFrameSink& sink_;
    bool confirmedHeaders_ = false;
    // The header words of the last damaged frame and the searches since.
    std::uint32_t damagedHeader1_ = 0;
    std::uint32_t damagedHeader2_ = 0;
    int searchesSinceDamaged_ = kRepeatWindow + 1;
};

}  // namespace selvane::dgps
