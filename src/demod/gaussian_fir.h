#pragma once
// Band-pass filter in front of the alternate MF/HF modem: 480 integer taps
// whose response is a Gaussian of about 141 Hz standard deviation around a
// centre frequency, with unit gain at the centre. The taps are cosines at the
// multiples of 100 Hz (480 samples are 10 ms) weighted by the Gaussian, centred
// on tap 239 and scaled by 1000; the output is the integer sum divided by
// 240000. The last 480 inputs are kept across runs: nothing resets them.
#include <array>
#include <cstdint>

namespace selvane::demod {

class GaussianFir {
  public:
    static constexpr int kTaps = 480;
    static constexpr int kCentreTap = 239;
    static constexpr int kHarmonics = 31;        // 100 .. 3100 Hz
    static constexpr double kSpacing = 100.0;    // Hz between the cosines
    static constexpr double kWidth = 40000.0;    // 2 sigma^2, sigma = 141 Hz
    static constexpr double kTapScale = 1000.0;  // taps are 1000 x the weights
    static constexpr std::int32_t kDivisor = 240000;

    // Taps for centre frequency f0 (Hz). The input history is kept.
    void build(double f0);

    // Stores the newest input and returns the weighted sum of the last 480
    // inputs before the division: tap 0 weighs the newest input, tap k >= 1
    // the input 480 - k samples old. With 8-bit inputs and these taps the sum
    // stays far inside 32 bits.
    std::int32_t accumulate(int x);

    // One filtered sample: the sum divided by 240000, truncated toward zero.
    int filter(int x) { return accumulate(x) / kDivisor; }

    const std::array<std::int32_t, kTaps>& taps() const { return taps_; }
    const std::array<std::int32_t, kTaps>& history() const { return history_; }
    int writeIndex() const { return writeIndex_; }

  private:
    std::array<std::int32_t, kTaps> taps_{};
    std::array<std::int32_t, kTaps> history_{};
    std::array<std::int32_t, 2 * kTaps> unrolled_{};  // the history twice over
    int writeIndex_ = 0;  // where the next input goes
};

}  // namespace selvane::demod
