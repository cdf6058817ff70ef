/*
 * Routes each block of samples to the demodulator named by the entry, all of them sharing one
 * DemodState. Before a block reaches the MF/HF entry, the alternate modem's FIR taps are rebuilt
 * if needed. The reset methods differ in what they keep.
 */
#include "demod/demodulator_bank.h"

namespace selvane::demod {

DemodulatorBank::DemodulatorBank(core::Settings& settings, core::DecoderRings& rings,
                                 core::DecoderPort& port)
    : settings_(settings),
      rings_(rings),
      vhf_(state_, rings, port),
      hf_(state_, rings, port, settings),
      alt_(state_, rings, port, settings, hf_),
      soft_(state_, rings, port, settings),
      dgps_(state_, rings, port, settings) {
    // These pointers are set in the body because alt_ and soft_ are constructed after hf_.
    hf_.setAltModem(&alt_);
    hf_.setSoftModem(&soft_);
}

void DemodulatorBank::buildGaussianFir(double f0) {
    alt_.fir().build(f0);
    firBuilt_ = true;
    firCentre_ = f0;
}

void DemodulatorBank::process(core::DemodEntry entry, const std::uint8_t* samples,
                              std::size_t count) {
    switch (entry) {
        case core::DemodEntry::Vhf:
            vhf_.process(samples, count);
            break;
        case core::DemodEntry::Hf:
            // Taps are rebuilt only when none exist yet or Subcarrier differs from the centre they
            // were built around. For example, a move from 1700 to 1700.5 Hz rebuilds once, and
            // later blocks skip the rebuild.
            if (settings_.HFmodem2 != 0 && settings_.FirFlag != 0 &&
                !(firBuilt_ && firCentre_ == settings_.Subcarrier))
                buildGaussianFir(settings_.Subcarrier);
            hf_.process(samples, count);
            break;
        case core::DemodEntry::Dgps:
            dgps_.process(samples, count);
            break;
    }
}

void DemodulatorBank::resetForStart() {
    state_.resetPosition();
    rings_.ring.clear();
    rings_.ring200.clear();
    hf_.resetForStart();
    soft_.reset();
    dgps_.resetForStart();
}

// Unlike resetForStart, the contents of both rings and the DGPS state are kept; only the main
// ring's write index goes back to zero.
void DemodulatorBank::resetForPlayback() {
    state_.resetPosition();
    rings_.ring.writeIndex = 0;
    hf_.resetForPlayback();
    soft_.reset();
}

void DemodulatorBank::dgpsFrequencyControl() {
    dgps_.frequencyControl();
}

}  // namespace selvane::demod
