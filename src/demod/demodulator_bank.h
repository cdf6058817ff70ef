#pragma once
// The demodulators of the processing cycle behind the core's interface: the
// VHF DSC demodulator, the MF/HF entry (main modem, the soft-decision modem
// while SoftModem is on, or else the alternate modem while HFmodem2 is on) and the DGPS MSK demodulator, sharing one sample-level
// state.
#include <cstddef>
#include <cstdint>

#include "core/decoder_rings.h"
#include "core/demodulators.h"
#include "core/settings.h"
#include "demod/alt_hf_modem.h"
#include "demod/demod_state.h"
#include "demod/dgps_msk_demodulator.h"
#include "demod/hf_fsk_demodulator.h"
#include "demod/soft_hf_modem.h"
#include "demod/vhf_fsk_demodulator.h"

namespace selvane::demod {

class DemodulatorBank final : public core::DemodulatorBank {
  public:
    // Settings are read on every sample, so changes take effect at once; the
    // DGPS frequency control writes Subcarrier.
    DemodulatorBank(core::Settings& settings, core::DecoderRings& rings, core::DecoderPort& port);
    DemodulatorBank(const DemodulatorBank&) = delete;
    DemodulatorBank& operator=(const DemodulatorBank&) = delete;

    void process(core::DemodEntry entry, const std::uint8_t* samples, std::size_t count) override;
    void resetForStart() override;
    void resetForPlayback() override;
    void dgpsFrequencyControl() override;

    // Builds the FIR taps around f0 (Hz). The MF/HF entry keeps them built
    // around Subcarrier by itself whenever the alternate modem filters,
    // however FirFlag or Subcarrier came to change (menu, --set, a loaded
    // configuration, the setup dialog, a click on the spectrum, auto-tune).
    void buildGaussianFir(double f0);

    // For the signal and tuning displays.
    const DemodState& state() const { return state_; }
    const HfFskDemodulator& hf() const { return hf_; }
    const AltHfModem& altHf() const { return alt_; }
    const SoftHfModem& softHf() const { return soft_; }
    const DgpsMskDemodulator& dgps() const { return dgps_; }
    double tuningEstimate() const { return hf_.tuningEstimate(); }

  private:
    core::Settings& settings_;
    core::DecoderRings& rings_;
    DemodState state_;
    VhfFskDemodulator vhf_;
    HfFskDemodulator hf_;
    AltHfModem alt_;
    SoftHfModem soft_;
    DgpsMskDemodulator dgps_;
    bool firBuilt_ = false;
    double firCentre_ = 0.0;  // what the taps were built around
};

}  // namespace selvane::demod
