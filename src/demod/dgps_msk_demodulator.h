#pragma once
// DGPS beacon demodulator: MSK at 100 or 200 bit/s around the audio
// subcarrier. Each rate has its own quadrature phase-differentiating path,
// scaled to its bit length (480 or 240 samples): products averaged over 3/8
// of a bit, phase differenced over 23/40 of a bit and one value per quarter
// bit, positive when the audio is above Subcarrier. The 100 bit/s path shares
// the sample index, oscillator and rings of the other demodulators and writes
// the main soft-value ring; the 200 bit/s path has its own and writes ring200.
// DgpsBaud 0 runs the 100 bit/s path, 1 the 200 bit/s path, 2 both, and the
// RTCM decoders find which one frames.
//
// The frequency control nudges Subcarrier by 0.25 Hz toward the signal once
// per processing cycle, from the sign of the latest second of values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/decoder_rings.h"
#include "core/settings.h"
#include "demod/demod_state.h"
#include "demod/phase_differentiator.h"

namespace selvane::demod {

// Status-line label of a DgpsBaud setting: "100bps", "200bps" or "auto"
// (empty for anything else).
std::string_view rateLabel(int dgpsBaud);

class DgpsMskDemodulator {
  public:
    static constexpr int kRing200Size = 900;
    using Path100 = FastPhasePath<kSampleRingSize, 180, 276, 120>;
    using Path200 = FastPhasePath<kRing200Size, 90, 138, 60>;
    static constexpr int kControlValues = 400;    // one second of values at 100 bit/s
    static constexpr double kControlStep = 0.25;  // Hz

    // Subcarrier is written by the frequency control.
    DgpsMskDemodulator(DemodState& state, core::DecoderRings& rings, core::DecoderPort& port,
                       core::Settings& settings)
        : state_(state), rings_(rings), port_(port), settings_(settings) {}

    // One 8-bit unsigned audio sample.
    void process(std::uint8_t byte);
    // Samples in order, as if one at a time.
    void process(const std::uint8_t* samples, std::size_t count);

    // Once per processing cycle: with DgpsAfc on in DGPS mode and a single
    // rate selected, Subcarrier moves 0.25 Hz up when the latest 400 values of
    // that rate's ring sum above 0 and down otherwise.
    void frequencyControl();

    // Start of live processing: the 200 bit/s index and oscillator restart.
    void resetForStart() {
        index200_ = 0;
        mixerPhase200_ = 0.0;
    }

    int index200() const { return index200_; }
    double mixerPhase200() const { return mixerPhase200_; }
    const std::array<int, kRing200Size>& raw200() const { return raw200_; }

  private:
    // The straightforward form, for core::referenceKernels().
    void processReference(std::uint8_t byte);

    DemodState& state_;
    core::DecoderRings& rings_;
    core::DecoderPort& port_;
    core::Settings& settings_;

    // The 200 bit/s path's own index, oscillator and sample rings.
    int index200_ = 0;
    double mixerPhase200_ = 0.0;
    std::array<int, kRing200Size> raw200_{};
    std::array<double, kRing200Size> inPhase200_{};
    std::array<double, kRing200Size> quadrature200_{};
    std::array<double, kRing200Size> phase200_{};
    std::array<double, kRing200Size> phaseDiff200_{};
    PhaseSums sums200_;
};

}  // namespace selvane::demod
