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
// With DgpsSoftReceiver on, a coherent receiver per rate (coherent_msk_kernel.h)
// takes the place of the two paths: one decision per bit, stored as the four
// values 0, d/2, d/2, 0 of that bit with the same sign, so the RTCM decoders
// work unchanged (three of their four alignments read the same bits). It
// follows the frequency itself, so the frequency control leaves Subcarrier
// alone while it runs.
//
// The frequency control nudges Subcarrier by 0.25 Hz toward the signal once
// per processing cycle, from the sign of the latest second of values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/decoder_rings.h"
#include "core/settings.h"
#include "demod/coherent_msk_kernel.h"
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
    static constexpr int kValuesPerBit = 4;       // in the rings, as the RTCM decoders read them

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
        coherent100_.reset();
        coherent200_.reset();
    }
    const CoherentMskKernel& coherent100() const { return coherent100_; }
    const CoherentMskKernel& coherent200() const { return coherent200_; }

    int index200() const { return index200_; }
    double mixerPhase200() const { return mixerPhase200_; }
    const std::array<int, kRing200Size>& raw200() const { return raw200_; }

  private:
    // The straightforward form, for core::referenceKernels().
    void processReference(std::uint8_t byte);
    // The coherent receivers while DgpsSoftReceiver is on: the samples taken
    // (fewer than `count` when a decoder switched it off).
    std::size_t processCoherent(const std::uint8_t* samples, std::size_t count);
    // Stores one decision as the four values of a bit; true when a decoder ran.
    bool storeBit(core::SoftBitRing& ring, double decision, bool rate200);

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

    CoherentMskKernel coherent100_{100.0};
    CoherentMskKernel coherent200_{200.0};
};

}  // namespace selvane::demod
