#pragma once
// Helpers of the DGPS tests: RTCM bit streams laid into a soft-value ring, a
// sink that keeps the frames it is handed, and outputs that keep their lines.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decoder_outputs.h"
#include "core/decoder_rings.h"
#include "dgps/rtcm_frame_decoder.h"
#include "siggen/rtcm.h"

namespace selvane::dgps::test {

// The two bits before the first word (its D29*, D30*), then the words of the
// frame.
inline std::vector<std::uint8_t> frameBits(const siggen::RtcmHeader& h,
                                           const std::vector<std::uint32_t>& data, bool d29Star,
                                           bool d30Star, int announcedLength = -1) {
    siggen::RtcmBitWriter w(d29Star, d30Star);
    w.word(siggen::rtcmHeaderWord1(h));
    w.word(siggen::rtcmHeaderWord2(
        h, announcedLength >= 0 ? announcedLength : static_cast<int>(data.size())));
    for (std::uint32_t d : data) w.word(d);
    std::vector<std::uint8_t> bits;
    bits.reserve(w.bits().size() + 2);
    bits.push_back(d29Star ? 1 : 0);
    bits.push_back(d30Star ? 1 : 0);
    for (std::uint8_t b : w.bits()) bits.push_back(b);
    return bits;
}

// Fills the whole ring so that its oldest value, at `writeIndex`, starts the
// first bit; four values of +-amplitude per bit, the rest alternating bits.
inline void fillRing(core::SoftBitRing& ring, const std::vector<std::uint8_t>& bits, int writeIndex,
                     double amplitude = 1.0) {
    ring.writeIndex = writeIndex;
    for (int i = 0; i < core::kSoftRingSize / 4; ++i) {
        const auto n = static_cast<std::size_t>(i);
        const int bit = n < bits.size() ? bits[n] : (i & 1);
        for (int k = 0; k < 4; ++k) ring.store(bit != 0 ? amplitude : -amplitude);
    }
}

struct RecordingSink final : RtcmFrameSink {
    std::vector<RtcmFrame> headers;
    std::vector<RtcmFrame> bodies;
    void writeRtcmHeader(const RtcmFrame& f) override { headers.push_back(f); }
    void decodeRtcmBody(const RtcmFrame& f) override { bodies.push_back(f); }
};

struct RecordingOutputs final : core::DecoderOutputs {
    std::vector<std::string> log;
    std::vector<std::string> floating;
    std::string rtcm;
    void appendDecodedLog(const std::string& line) override { log.push_back(line); }
    void floatingWindowLine(const std::string& line) override { floating.push_back(line); }
    void rtcmBytes(const std::string& bytes) override { rtcm += bytes; }
};

}  // namespace selvane::dgps::test
