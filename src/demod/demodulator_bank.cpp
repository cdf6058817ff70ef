#include "demod/demodulator_bank.h"

namespace selvane::demod {

DemodulatorBank::DemodulatorBank(core::Settings& settings, core::DecoderRings& rings,
                                 core::DecoderPort& port)
    : settings_(settings),
      rings_(rings),
      vhf_(state_, rings, port),
      hf_(state_, rings, port, settings),
      alt_(state_, rings, port, settings, hf_),
      dgps_(state_, rings, port, settings) {
    hf_.setAltModem(&alt_);
    onSettingsLoaded();
}

void DemodulatorBank::onSettingsLoaded() {
    if (settings_.FirFlag != 0) buildGaussianFir(settings_.Subcarrier);
}

void DemodulatorBank::process(core::DemodEntry entry, const std::uint8_t* samples,
                              std::size_t count) {
    switch (entry) {
        case core::DemodEntry::Vhf:
            vhf_.process(samples, count);
            break;
        case core::DemodEntry::Hf:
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
    dgps_.resetForStart();
}

void DemodulatorBank::resetForPlayback() {
    state_.resetPosition();
    rings_.ring.writeIndex = 0;
    hf_.resetForPlayback();
}

void DemodulatorBank::dgpsFrequencyControl() {
    dgps_.frequencyControl();
}

}  // namespace selvane::demod
