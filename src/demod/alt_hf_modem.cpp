#include "demod/alt_hf_modem.h"

#include <algorithm>
#include <cstddef>

#include "core/reference_kernels.h"

namespace selvane::demod {

void AltHfModem::process(std::uint8_t byte) {
    processWhileOn(&byte, 1);
}

std::size_t AltHfModem::processWhileOn(const std::uint8_t* samples, std::size_t count) {
    if (core::referenceKernels()) {
        for (std::size_t i = 0; i < count;) {
            processReference(samples[i++]);
            if (!selected()) return i;
        }
        return count;
    }

    // The state and the settings in locals for the block (see
    // VhfFskDemodulator::process): written back before and read again after
    // every call out, which is the only place where anything else runs.
    const PhaseRings rings{state_.inPhase, state_.quadrature, state_.phase, state_.phaseDiff};
    PhaseSums sums{};
    double mixerPhase = 0.0;
    int n = 0;
    const auto load = [&] {
        sums = state_.sums;
        mixerPhase = state_.mixerPhase;
        n = state_.sampleIndex % kSampleRingSize;
    };
    const auto save = [&] {
        state_.sums = sums;
        state_.mixerPhase = mixerPhase;
        state_.sampleIndex = n;
    };
    bool filter = false;
    bool spectrum = false;
    double step = 0.0;
    const auto readSettings = [&] {
        filter = settings_.FirFlag != 0;
        spectrum = settings_.ViewState == 2;
        step = PhaseDifferentiator::phaseStep(settings_.Subcarrier);
    };
    load();
    readSettings();

    for (std::size_t i = 0; i < count;) {
        // One run: the samples up to the next value.
        const std::size_t longest = static_cast<std::size_t>(Path::runLength(n));
        const int m = static_cast<int>(std::min(longest, count - i));
        int x[Path::kLongestRun];
        for (int k = 0; k < m; ++k) {
            int xk = static_cast<int>(samples[i + static_cast<std::size_t>(k)]) - 128;
            if (filter) xk = fir_.filter(xk);
            state_.raw[static_cast<std::size_t>(n + k)] = xk;
            x[k] = xk;
        }
        i += static_cast<std::size_t>(m);

        // The spectrum view shows the signal as the modem sees it, after the filter.
        if (spectrum) port_.spectrumSamples(x, static_cast<std::size_t>(m));
        bool calledOut = false;

        double sinBuf[Path::kLongestRun];
        double cosBuf[Path::kLongestRun];
        Path::mix(sinBuf, cosBuf, m, mixerPhase, step);
        const auto sum = Path::processRun(rings, sums, n, x, sinBuf, cosBuf, m);
        n = n + m == kSampleRingSize ? 0 : n + m;
        if (sum) {
            // The phase advances with frequency while the main modem's value
            // falls with it: negate by default so both agree.
            double v = *sum / kValueDivisor;
            if (settings_.HFinv == 0) v = -v;
            rings_.tuningLog[static_cast<std::size_t>(rings_.ring.writeIndex)] =
                hf_.tuningEstimate();
            rings_.ring.store(v);
            if (rings_.countdownExpired()) {
                save();
                if (settings_.HFflag != 0) port_.dscDecodeAttempt();
                if (settings_.NavtexFlag != 0) port_.navtexCharacter();
                load();
                readSettings();
                calledOut = true;
            }
        }
        // Whatever ran may have switched the modem off; the MF/HF entry
        // then hands the next sample to the modem now selected.
        if (calledOut && !selected()) {
            save();
            return i;
        }
    }
    save();
    return count;
}

void AltHfModem::processReference(std::uint8_t byte) {
    const int n = state_.sampleIndex % kSampleRingSize;
    int x = static_cast<int>(byte) - 128;
    if (settings_.FirFlag != 0) x = fir_.filter(x);
    state_.raw[static_cast<std::size_t>(n)] = x;

    // The spectrum view shows the signal as the modem sees it, after the filter.
    if (settings_.ViewState == 2) port_.spectrumSamples(&x, 1);

    state_.sums.owner = nullptr;  // the running sums no longer describe the rings
    const PhaseRings rings{state_.inPhase, state_.quadrature, state_.phase, state_.phaseDiff};
    const auto sum = Path::kReference.process(rings, n, x, state_.mixerPhase,
                                              PhaseDifferentiator::phaseStep(settings_.Subcarrier));
    if (sum) {
        // The phase advances with frequency while the main modem's value
        // falls with it: negate by default so both agree.
        double v = *sum / kValueDivisor;
        if (settings_.HFinv == 0) v = -v;
        rings_.tuningLog[static_cast<std::size_t>(rings_.ring.writeIndex)] = hf_.tuningEstimate();
        rings_.ring.store(v);
        if (rings_.countdownExpired()) {
            if (settings_.HFflag != 0) port_.dscDecodeAttempt();
            if (settings_.NavtexFlag != 0) port_.navtexCharacter();
        }
    }

    state_.sampleIndex = (n + 1) % kSampleRingSize;
}

}  // namespace selvane::demod
