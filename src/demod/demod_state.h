#pragma once
// Sample-level state shared by the demodulators that take turns on the same
// audio stream: the sample index, the quadrature oscillator phase and the
// sample rings. The VHF and main MF/HF demodulators use the first 800 entries
// of each ring; the alternate MF/HF modem and the 100 bit/s DGPS path use all
// 1800. Switching between them mid-run keeps everything as it is, so one
// demodulator may be handed an index that another one left beyond 799.
#include <array>
#include <cstddef>

namespace selvane::demod {

inline constexpr int kSampleRingSize = 1800;

// Moving sums of the in-phase and quadrature rings kept from one sample to the
// next by a fast phase path (phase_differentiator.h), with what it takes to
// know whether they still describe the rings: the path that keeps them and
// the ring index it expects next. Anything else that writes the rings or
// moves the index (another path, the straightforward kernel, a reset) breaks
// that, and the sums are then recomputed from the rings.
struct PhaseSums {
    double inPhase = 0.0;
    double quadrature = 0.0;
    int quiet = 0;                // zero products just before `next`, at most the window
    int next = -1;                // ring index they are ready for; -1: none
    const void* owner = nullptr;  // the path that keeps them
};

struct DemodState {
    int sampleIndex = 0;                               // position in the sample rings
    double mixerPhase = 0.0;                           // oscillator phase, radians
    std::array<int, kSampleRingSize> raw{};            // byte - 128
    std::array<double, kSampleRingSize> inPhase{};     // x cos(phase)
    std::array<double, kSampleRingSize> quadrature{};  // x sin(phase)
    std::array<double, kSampleRingSize> phase{};       // atan2 of the averaged products
    std::array<double, kSampleRingSize> phaseDiff{};   // phase change over the lag
    PhaseSums sums;                                    // of whichever path ran last

    // Clears the index and the oscillator; the rings keep their contents.
    void resetPosition() {
        sampleIndex = 0;
        mixerPhase = 0.0;
    }
};

// Index i of a ring used modulo `size` (i may be negative down to -size).
inline std::size_t wrapIndex(int i, int size) {
    return static_cast<std::size_t>((i % size + size) % size);
}

}  // namespace selvane::demod
