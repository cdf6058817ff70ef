#pragma once
// RTCM SC-104 version 2 frames sent on as the byte stream that GNSS software
// (gpsd, RTKLIB) reads from a DGPS receiver: each 30-bit word is sent as
// transmitted, its data bits inverted when the previous word ended with
// D30* = 1 and its parity computed as for the GPS navigation message, six
// bits to a byte.
//
// One byte:       7   6   5   4   3   2   1   0
//                 0   1  b6  b5  b4  b3  b2  b1
// where b1 is the first of its six bits sent; a word of bits w1..w30 (w1
// first: the 24 data bits, then D25..D30) fills five bytes, w1..w6 first.
#include <cstdint>
#include <string>

#include "dgps/rtcm_frame_decoder.h"

namespace selvane::dgps {

// The 30 bits of a word as sent after a word that ended with D29*, D30*:
// bits 29..6 the data bits (inverted when D30* is 1), bits 5..0 D25..D30.
std::uint32_t encodeRtcmWord(std::uint32_t d29, std::uint32_t d30, std::uint32_t data);

class RtcmStreamEncoder {
  public:
    // The bytes of a frame: the two header words rebuilt from its fields,
    // then its data words. The stream carries on from the previous frame's
    // last word.
    std::string frame(const RtcmFrame& frame);

  private:
    void word(std::uint32_t data, std::string& out);
    std::uint32_t d29_ = 0;
    std::uint32_t d30_ = 0;
};

}  // namespace selvane::dgps
