#pragma once
// The soft-decision MF/HF DSC and NAVTEX modem, used instead of the main and
// the alternate modem while SoftModem is on. Its kernel (soft_fsk_kernel.h)
// recovers the bit instants and follows the frequency, so it hands over one
// soft decision per received bit; the modem stores it as the four values of
// that bit, 0, d/2, d/2, 0, with the sign of the other modems (positive for
// the lower tone with HFinv off) and the followed frequency beside each in
// the tuning log. Four values still make one bit, so the decoders work
// unchanged:
//  - a window of four values that starts on the first, second or fourth value
//    of a bit sums to exactly one decision; only a window from the third
//    value on mixes two bits. Three of the four alignments a decoder tries
//    read the same bits.
//  - the NAVTEX clock vote weighs the changes just after a bit boundary
//    against those just before it; here they are equal in the three good
//    alignments, so the vote never walks the window across a bit.
//  - four values come per bit received, so a bit rate off 100 Bd moves
//    nothing in the ring.
#include <cstddef>
#include <cstdint>

#include "core/decoder_rings.h"
#include "core/settings.h"
#include "demod/demod_state.h"
#include "demod/hf_fsk_demodulator.h"
#include "demod/soft_fsk_kernel.h"

namespace selvane::demod {

class SoftHfModem final : public HfModemHook {
  public:
    static constexpr int kValuesPerBit = 4;

    SoftHfModem(DemodState& state, core::DecoderRings& rings, core::DecoderPort& port,
                const core::Settings& settings)
        : state_(state), rings_(rings), port_(port), settings_(settings) {}

    void process(std::uint8_t byte) override { processWhileOn(&byte, 1); }
    std::size_t processWhileOn(const std::uint8_t* samples, std::size_t count) override;

    // Start of live processing or playback: bit instants, level and
    // frequency start afresh.
    void reset() { kernel_.reset(); }
    const SoftFskKernel& kernel() const { return kernel_; }

  private:
    // Stores one decision as four values; true when a decoder was called.
    bool store(double decision);

    DemodState& state_;
    core::DecoderRings& rings_;
    core::DecoderPort& port_;
    const core::Settings& settings_;
    SoftFskKernel kernel_;
};

}  // namespace selvane::demod
