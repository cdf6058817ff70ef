#pragma once
// Alternate MF/HF DSC and NAVTEX modem, used instead of the zero-crossing
// modem while HFmodem2 is on. It mixes the audio to baseband at Subcarrier,
// averages over 141 samples and differentiates the phase over 141 samples;
// every 120 samples the sum of the last 120 differences, divided by 7, becomes
// one soft value (four per 100 Bd bit). The sign is turned so that, like the
// main modem, a tone below the centre gives positive values with HFinv off.
// With FirFlag on each sample first passes the Gaussian band-pass filter.
#include <cstddef>
#include <cstdint>

#include "core/decoder_rings.h"
#include "core/settings.h"
#include "demod/demod_state.h"
#include "demod/gaussian_fir.h"
#include "demod/hf_fsk_demodulator.h"
#include "demod/phase_differentiator.h"

namespace selvane::demod {

class AltHfModem final : public HfModemHook {
  public:
    using Path = FastPhasePath<kSampleRingSize, 141, 141, 120>;
    static constexpr double kValueDivisor = 7.0;

    // `hf` is the main modem, whose tuning estimate goes into the tuning log
    // next to each value; this modem does not estimate the centre itself.
    AltHfModem(DemodState& state, core::DecoderRings& rings, core::DecoderPort& port,
               const core::Settings& settings, const HfFskDemodulator& hf)
        : state_(state), rings_(rings), port_(port), settings_(settings), hf_(hf) {}

    // One 8-bit unsigned audio sample.
    void process(std::uint8_t byte) override;
    std::size_t processWhileOn(const std::uint8_t* samples, std::size_t count) override;

    GaussianFir& fir() { return fir_; }
    const GaussianFir& fir() const { return fir_; }

  private:
    // HFmodem2 on and not overridden by SoftModem.
    bool selected() const { return settings_.HFmodem2 != 0 && settings_.SoftModem == 0; }
    // The straightforward form, for core::referenceKernels().
    void processReference(std::uint8_t byte);

    DemodState& state_;
    core::DecoderRings& rings_;
    core::DecoderPort& port_;
    const core::Settings& settings_;
    const HfFskDemodulator& hf_;
    GaussianFir fir_;
};

}  // namespace selvane::demod
