#include "demod/vhf_fsk_demodulator.h"

#include <algorithm>

#include "core/reference_kernels.h"
#include "demod/phase_differentiator.h"
#include "demod/sample_bytes.h"

namespace selvane::demod {

namespace {
constexpr double kPhaseStep = 0.22252947963;  // 2 pi 1700 / 48000
// Averaging over 3/8 of a 40-sample bit, differencing over 23/40 of it, one
// value per quarter bit, all in the first 800 entries of the sample rings.
using Path = FastPhasePath<VhfFskDemodulator::kRingLength, VhfFskDemodulator::kAverageLength,
                           VhfFskDemodulator::kDifferenceLag, VhfFskDemodulator::kSamplesPerValue>;
constexpr auto kSteps = OscillatorSteps<Path::kLongestRun>::make(kPhaseStep);
// Samples converted from bytes ahead of the runs, this many at a time.
constexpr std::size_t kConverted = 256;
}  // namespace

void VhfFskDemodulator::process(std::uint8_t byte) {
    process(&byte, 1);
}

void VhfFskDemodulator::process(const std::uint8_t* samples, std::size_t count) {
    if (core::referenceKernels()) {
        for (std::size_t i = 0; i < count; ++i) processReference(samples[i]);
        return;
    }
    // The sums, the oscillator and the index live in locals for the block so
    // that they stay in registers. Around every call out they go back into
    // the state and are read again, so whatever runs there sees the state
    // as after a sample at a time, and may change it.
    const PhaseRings rings{state_.inPhase, state_.quadrature, state_.phase, state_.phaseDiff};
    PhaseSums sums = state_.sums;
    double mixerPhase = state_.mixerPhase;
    // Another demodulator may have left the index anywhere in the long rings.
    int n = state_.sampleIndex % kRingLength;
    int converted[kConverted];
    std::size_t convertedFrom = 0;  // sample of converted[0]
    std::size_t convertedEnd = 0;
    for (std::size_t i = 0; i < count;) {
        // One run: the samples up to the next value.
        const int m = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(Path::runLength(n)), count - i));
        if (i + static_cast<std::size_t>(m) > convertedEnd) {
            convertedFrom = i;
            convertedEnd = i + std::min(kConverted, count - i);
            bytesToSamples(samples + i, converted, convertedEnd - i);
        }
        const int* const x = converted + (i - convertedFrom);
        for (int k = 0; k < m; ++k) state_.raw[static_cast<std::size_t>(n + k)] = x[k];
        Path::mixProducts(rings, n, x, m, mixerPhase, kPhaseStep, kSteps);
        const auto v = Path::processProducts(rings, sums, n, x, m);
        i += static_cast<std::size_t>(m);
        n = n + m == kRingLength ? 0 : n + m;
        if (v) {
            rings_.ring.store(*v);
            if (rings_.countdownExpired()) {
                state_.sums = sums;
                state_.mixerPhase = mixerPhase;
                state_.sampleIndex = n;
                port_.dscDecodeAttempt();
                sums = state_.sums;
                mixerPhase = state_.mixerPhase;
                n = state_.sampleIndex;
                if (n < 0 || n >= kRingLength) n %= kRingLength;
            }
        }
    }
    state_.sums = sums;
    state_.mixerPhase = mixerPhase;
    state_.sampleIndex = n;
}

void VhfFskDemodulator::processReference(std::uint8_t byte) {
    const int n = state_.sampleIndex % kRingLength;
    const int x = static_cast<int>(byte) - 128;
    state_.raw[wrapIndex(n, kRingLength)] = x;

    state_.sums.owner = nullptr;  // the running sums no longer describe the rings
    const PhaseRings rings{state_.inPhase, state_.quadrature, state_.phase, state_.phaseDiff};
    if (const auto v = Path::kReference.process(rings, n, x, state_.mixerPhase, kPhaseStep)) {
        rings_.ring.store(*v);
        if (rings_.countdownExpired()) port_.dscDecodeAttempt();
    }

    state_.sampleIndex = (n + 1) % kRingLength;
}

}  // namespace selvane::demod
