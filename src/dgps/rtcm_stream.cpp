#include "dgps/rtcm_stream.h"

namespace selvane::dgps {

namespace {

constexpr std::uint32_t kPreamble = 0x66;
constexpr std::uint8_t kByteMark = 0x40;

// The six bits with the first sent moved to bit 0.
std::uint8_t reversed6(std::uint32_t bits) {
    std::uint8_t r = 0;
    for (int i = 0; i < 6; ++i) r = static_cast<std::uint8_t>((r << 1) | ((bits >> i) & 1U));
    return r;
}

}  // namespace

std::uint32_t encodeRtcmWord(std::uint32_t d29, std::uint32_t d30, std::uint32_t data) {
    data &= 0xFFFFFFU;
    const std::uint32_t sent = d30 != 0 ? data ^ 0xFFFFFFU : data;
    return (sent << 6) | rtcmParity(d29 & 1U, d30 & 1U, data);
}

void RtcmStreamEncoder::word(std::uint32_t data, std::string& out) {
    const std::uint32_t w = encodeRtcmWord(d29_, d30_, data);
    for (int shift = 24; shift >= 0; shift -= 6)
        out += static_cast<char>(kByteMark | reversed6((w >> shift) & 0x3FU));
    d29_ = (w >> 1) & 1U;
    d30_ = w & 1U;
}

std::string RtcmStreamEncoder::frame(const RtcmFrame& f) {
    std::string out;
    const auto u = [](int v, int bits) {
        return static_cast<std::uint32_t>(v) & ((1U << bits) - 1U);
    };
    word((kPreamble << 16) | (u(f.messageType, 6) << 10) | u(f.stationId, 10), out);
    word((u(f.zCount, 13) << 11) | (u(f.sequence, 3) << 8) | (u(f.length, 5) << 3) |
             u(f.health, 3),
         out);
    for (int k = 0; k < f.wordCount && k < kRtcmMaxDataWords; ++k)
        word(f.words[static_cast<std::size_t>(k)], out);
    return out;
}

}  // namespace selvane::dgps
