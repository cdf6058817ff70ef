#pragma once
// VHF DSC demodulator: 1200 Bd FSK, tones 1300 and 2100 Hz. The audio is mixed
// to baseband by a 1700 Hz quadrature oscillator, averaged over 15 samples and
// its phase differentiated over 23 samples; every 10th sample the sum of the
// last ten phase differences becomes one soft value (four per bit), positive
// above 1700 Hz.
#include <cstddef>
#include <cstdint>

#include "core/decoder_rings.h"
#include "demod/demod_state.h"

namespace selvane::demod {

class VhfFskDemodulator {
  public:
    // Samples per bit at 1200 Bd and the filter lengths in samples.
    static constexpr int kRingLength = 800;  // part of the sample rings used here
    static constexpr int kAverageLength = 15;
    static constexpr int kDifferenceLag = 23;
    static constexpr int kSamplesPerValue = 10;

    VhfFskDemodulator(DemodState& state, core::DecoderRings& rings, core::DecoderPort& port)
        : state_(state), rings_(rings), port_(port) {}

    // One 8-bit unsigned audio sample.
    void process(std::uint8_t byte);
    // Samples in order, as if one at a time.
    void process(const std::uint8_t* samples, std::size_t count);

  private:
    // The straightforward form, for core::referenceKernels().
    void processReference(std::uint8_t byte);

    DemodState& state_;
    core::DecoderRings& rings_;
    core::DecoderPort& port_;
};

}  // namespace selvane::demod
