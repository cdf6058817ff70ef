#include "dgps/rtcm_frame_decoder.h"

#include <bit>

#include "core/reference_kernels.h"

namespace selvane::dgps {
namespace {

// Data bit di (i = 1..24) sits in bit 24 - i of a 24-bit word.
constexpr std::uint32_t dataMask(std::initializer_list<int> bits) {
    std::uint32_t m = 0;
    for (int i : bits) m |= 1U << (24 - i);
    return m;
}

struct ParityEquation {
    std::uint32_t mask;
    bool fromD29;  // starts from D29* (else from D30*)
};

// D25..D30 of the GPS navigation message.
constexpr std::array<ParityEquation, 6> kParity{{
    {dataMask({1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 17, 18, 20, 23}), true},
    {dataMask({2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 18, 19, 21, 24}), false},
    {dataMask({1, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 19, 20, 22}), true},
    {dataMask({2, 4, 5, 6, 8, 9, 13, 14, 15, 16, 17, 20, 21, 23}), false},
    {dataMask({1, 3, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24}), false},
    {dataMask({3, 5, 6, 8, 9, 10, 11, 13, 15, 19, 22, 23, 24}), true},
}};

constexpr std::uint32_t kPreamble = 0x66;

}  // namespace

std::uint32_t rtcmParity(std::uint32_t d29, std::uint32_t d30, std::uint32_t data) {
    std::uint32_t parity = 0;
    for (const ParityEquation& eq : kParity) {
        const std::uint32_t start = eq.fromD29 ? d29 : d30;
        const auto ones = static_cast<std::uint32_t>(std::popcount(data & eq.mask));
        parity = (parity << 1) | ((start ^ ones) & 1U);
    }
    return parity;
}

RtcmWord checkRtcmParity(std::uint32_t window) {
    const std::uint32_t d29 = (window >> 31) & 1U;
    const std::uint32_t d30 = (window >> 30) & 1U;
    std::uint32_t data = (window >> 6) & 0xFFFFFFU;
    if (d30 != 0) data ^= 0xFFFFFFU;
    return {rtcmParity(d29, d30, data) == (window & 0x3FU), data};
}

std::uint32_t readRtcmWindow(const core::SoftBitRing& ring, int offset) {
    std::uint32_t w = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const int at = offset + bit * RtcmFrameDecoder::kValuesPerBit;
        double sum = 0.0;
        for (int k = 0; k < RtcmFrameDecoder::kValuesPerBit; ++k)
            sum += ring.fromOldest((at + k) % core::kSoftRingSize);
        w = (w << 1) | (sum >= 0.0 ? 1U : 0U);
    }
    return w;
}

std::uint32_t readSummedBits(const core::SoftBitRing& ring, int offset, int bits) {
    std::uint32_t w = 0;
    int end =
        (ring.writeIndex + offset + RtcmFrameDecoder::kValuesPerBit - 1) % core::kSoftRingSize;
    for (int bit = 0; bit < bits; ++bit) {
        w = (w << 1) | (ring.bitSum(end) >= 0.0 ? 1U : 0U);
        end += RtcmFrameDecoder::kValuesPerBit;
        if (end >= core::kSoftRingSize) end -= core::kSoftRingSize;
    }
    return w;
}

void RtcmFrameDecoder::decodeRtcmFrame() {
    if (searchesSinceDamaged_ <= kRepeatWindow) ++searchesSinceDamaged_;
    // While searching this runs for every value, so the ring's ready bit
    // sums (the same doubles the slicing would add up) are read, and only
    // the ten bits up to the end of the preamble until one is there.
    const bool summed = !core::referenceKernels() && ring_.summariesCurrent();
    const auto window = [this, summed](int offset) {
        return summed ? readSummedBits(ring_, offset, 32) : readRtcmWindow(ring_, offset);
    };
    // The preamble is sent inverted when the previous word ended with D30 = 1.
    const auto isPreamble = [](std::uint32_t first10) {
        const bool inverted = ((first10 >> 8) & 1U) != 0;
        return (first10 & 0xFFU) == (inverted ? (~kPreamble & 0xFFU) : kPreamble);
    };
    if (summed && !isPreamble(readSummedBits(ring_, 0, 10))) return;
    const std::uint32_t w1 = window(0);
    if (!isPreamble(w1 >> 22)) return;
    const RtcmWord h1 = checkRtcmParity(w1);
    if (!h1.good) return;
    const RtcmWord h2 = checkRtcmParity(window(kValuesPerWord));
    if (!h2.good) return;

    RtcmFrame frame;
    frame.messageType = static_cast<int>((h1.data >> 10) & 0x3FU);
    frame.stationId = static_cast<int>(h1.data & 0x3FFU);
    frame.zCount = static_cast<int>((h2.data >> 11) & 0x1FFFU);
    frame.sequence = static_cast<int>((h2.data >> 8) & 0x7U);
    frame.length = static_cast<int>((h2.data >> 3) & 0x1FU);
    frame.health = static_cast<int>(h2.data & 0x7U);
    if (confirmedHeaders_ && frame.length > 0 && !checkRtcmParity(window(2 * kValuesPerWord)).good)
        return;

    rateText_ = rate_;
    // The slicing at the next quarter bit often reads the same header again:
    // one frame, one header line.
    const bool repeated = searchesSinceDamaged_ <= kRepeatWindow && h1.data == damagedHeader1_ &&
                          h2.data == damagedHeader2_;
    if (!repeated) sink_.writeRtcmHeader(frame);

    // A length beyond what a frame in the ring can hold reads no data words.
    const int words = frame.length > kRtcmMaxDataWords ? 0 : frame.length;
    frame.wordCount = words;
    frame.allWordsGood = true;
    for (int k = 0; k < words; ++k) {
        const RtcmWord w = checkRtcmParity(window(2 * kValuesPerWord + k * kValuesPerWord));
        frame.words[static_cast<std::size_t>(k)] = w.data;
        if (!w.good) frame.allWordsGood = false;
    }
    if (!frame.allWordsGood) {
        // The search goes on a quarter bit later: the first alignment at
        // which the header passes is often at the edge of the bits, where a
        // data word fails that the next alignment reads well.
        damagedHeader1_ = h1.data;
        damagedHeader2_ = h2.data;
        searchesSinceDamaged_ = 0;
        return;
    }
    sink_.decodeRtcmBody(frame);
    searchesSinceDamaged_ = kRepeatWindow + 1;
    countdown_ = skipAfterFrame(words);
}

}  // namespace selvane::dgps
