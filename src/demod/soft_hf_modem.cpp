#include "demod/soft_hf_modem.h"

#include "core/reference_kernels.h"

namespace selvane::demod {

bool SoftHfModem::store(double decision) {
    const double tuning = kernel_.centre() + kernel_.trackedOffset();
    bool called = false;
    for (int q = 0; q < kValuesPerBit; ++q) {
        rings_.tuningLog[static_cast<std::size_t>(rings_.ring.writeIndex)] = tuning;
        rings_.ring.store(q == 1 || q == 2 ? 0.5 * decision : 0.0);
        if (rings_.countdownExpired()) {
            if (settings_.HFflag != 0) port_.dscDecodeAttempt();
            if (settings_.NavtexFlag != 0) port_.navtexCharacter();
            called = true;
        }
    }
    return called;
}

std::size_t SoftHfModem::processWhileOn(const std::uint8_t* samples, std::size_t count) {
    const bool reference = core::referenceKernels();
    bool inverted = false;
    // Settings are read once per block and again after every call out, the
    // only place where anything else runs.
    const auto readSettings = [&] {
        kernel_.setCentre(settings_.Subcarrier);
        inverted = settings_.HFinv != 0;
    };
    readSettings();
    // The spectrum view sees the samples this call takes, as they came.
    const bool spectrum = settings_.ViewState == 2;
    int n = state_.sampleIndex % kSampleRingSize;
    std::size_t i = 0;
    while (i < count) {
        const int x = static_cast<int>(samples[i++]) - 128;
        state_.raw[static_cast<std::size_t>(n)] = x;
        n = n + 1 == kSampleRingSize ? 0 : n + 1;
        double decision = 0.0;
        const bool bit =
            reference ? kernel_.processReference(x, decision) : kernel_.process(x, decision);
        if (!bit) continue;
        state_.sampleIndex = n;
        if (!store(inverted ? -decision : decision)) continue;
        // Whatever ran may have switched the modem off; the MF/HF entry then
        // hands the next sample to the modem now selected.
        if (settings_.SoftModem == 0) break;
        readSettings();
        n = state_.sampleIndex % kSampleRingSize;
    }
    state_.sampleIndex = n;
    if (spectrum) port_.spectrumBytes(samples, i);
    return i;
}

}  // namespace selvane::demod
