#pragma once
// The quadrature phase differentiator of the VHF demodulator, the alternate
// MF/HF modem and both DGPS paths. Each sample is mixed to baseband by an oscillator, the products
// are averaged over the samples before it, the phase of that average is
// differenced over a fixed lag and, at every value boundary, the latest
// differences are summed into one soft value. Only the ring length and the
// three lengths differ between the users; the rings belong to the caller.
//
// PhaseDifferentiator is the straightforward form: every moving sum added up
// afresh from the rings, library sine, cosine and arctangent. FastPhasePath
// computes the same with the lengths fixed at compile time, the moving sums
// carried from sample to sample and the fast functions of fast_math.h; it is
// what the demodulators run unless core::referenceKernels() asks for the
// straightforward form, which the tests use as the oracle. The values of the
// two differ only in their last bits; the oscillator advances by the same
// doubles in both.
#include <cstddef>
#include <optional>
#include <span>

#include "demod/demod_state.h"
#include "demod/fast_math.h"

namespace selvane::demod {

// 2 pi and pi with the precision the demodulators have always used.
inline constexpr double kMixTwoPi = 6.2831853072;
inline constexpr double kMixPi = 3.1415926536;
inline constexpr double kMixSampleRate = 48000.0;

// Per-sample rings of one differentiator, each ringLength entries long.
struct PhaseRings {
    std::span<double> inPhase;     // x cos(phase)
    std::span<double> quadrature;  // x sin(phase)
    std::span<double> phase;       // atan2 of the averaged products
    std::span<double> phaseDiff;   // phase change over the lag
};

struct PhaseDifferentiator {
    int ringLength;
    int averageLength;    // products averaged, the current sample left out
    int differenceLag;    // samples between the phases that are differenced
    int samplesPerValue;  // one value per this many samples

    // Oscillator step in radians per sample for a mixing frequency in Hz.
    static double phaseStep(double frequency) { return frequency * kMixTwoPi / kMixSampleRate; }

    // Sample x at ring index n (0 .. ringLength - 1) with the oscillator at
    // `mixerPhase`, which then advances by `step`. At a value boundary
    // (n a multiple of samplesPerValue) returns the sum of the differences of
    // the samplesPerValue samples before n.
    std::optional<double> process(const PhaseRings& rings, int n, int x, double& mixerPhase,
                                  double step) const;
};

template <int RingLength, int AverageLength, int DifferenceLag, int SamplesPerValue>
class FastPhasePath {
  public:
    // Within a run, the products and phases the run writes never overwrite
    // ones it still has to read.
    static_assert(SamplesPerValue + AverageLength < RingLength);
    static_assert(SamplesPerValue + DifferenceLag < RingLength);
    // A value boundary never falls inside a window, so its sum runs over
    // consecutive entries.
    static_assert(RingLength % SamplesPerValue == 0);

    static constexpr PhaseDifferentiator kReference{RingLength, AverageLength, DifferenceLag,
                                                    SamplesPerValue};

    // The fast form works on runs of samples that end at the next value
    // boundary (or at the end of the ring, whose index 0 is one): within a
    // run each stage can go over all its samples before the next begins,
    // which leaves the processor many independent operations at once.
    static constexpr int kLongestRun = SamplesPerValue;

    // Length of the run that starts at ring index n.
    static int runLength(int n) {
        const int r = n % SamplesPerValue;
        if (r == 0) return 1;
        return n + SamplesPerValue - r == RingLength ? SamplesPerValue - r
                                                     : SamplesPerValue - r + 1;
    }

    // Sine and cosine of the oscillator for m samples; it advances as in
    // the straightforward form, by the same doubles.
    [[gnu::always_inline]] static void mix(double* sinOut, double* cosOut, int m,
                                           double& mixerPhase, double step) {
        for (int i = 0; i < m; ++i) {
            fastmath::sinCos(mixerPhase, sinOut[i], cosOut[i]);
            mixerPhase = mixerPhase + step;
            if (mixerPhase > kMixTwoPi) mixerPhase = mixerPhase - kMixTwoPi;
        }
    }

    // A run of m <= runLength(n) samples from ring index n: x and the
    // oscillator's sine and cosine of each. At a value boundary returns the
    // value, as PhaseDifferentiator::process does at its last sample.
    [[gnu::always_inline]] static std::optional<double> processRun(const PhaseRings& rings,
                                                                   PhaseSums& sums, int n,
                                                                   const int* x,
                                                                   const double* sinIn,
                                                                   const double* cosIn, int m) {
        double* const inPhase = rings.inPhase.data() + n;
        double* const quadrature = rings.quadrature.data() + n;
        for (int i = 0; i < m; ++i) {
            inPhase[i] = x[i] * cosIn[i];
            quadrature[i] = x[i] * sinIn[i];
        }

        // The running sums pick up rounding errors, one per step. Starting
        // again from the rings once per ring cycle (at index 0, which always
        // begins a run) keeps them within a few hundred roundings of the
        // straightforward sums however long the run. Within a run nothing
        // else writes the rings, so only its first sample needs the check.
        const bool continuing = sums.owner == &kOwner && sums.next == n && n != 0;
        if (continuing) {
            advance(rings.inPhase.data(), rings.quadrature.data(), sums, n);
        } else {
            recompute(rings.inPhase.data(), rings.quadrature.data(), sums, n);
        }
        sums.owner = &kOwner;
        sums.next = n + m == RingLength ? 0 : n + m;
        // Most runs read the products leaving the window and the phases
        // they are differenced with from stretches that do not wrap.
        const int leaving = static_cast<int>(ringIndex(n - AverageLength));
        const int lagged = static_cast<int>(ringIndex(n - DifferenceLag));
        if (leaving + m <= RingLength && lagged + m <= RingLength) {
            runSamples<false>(rings, sums, n, x, m, leaving, lagged);
        } else {
            runSamples<true>(rings, sums, n, x, m, leaving, lagged);
        }

        const int last = n + m - 1;
        if (last % SamplesPerValue != 0) return std::nullopt;
        const int first = last == 0 ? RingLength - SamplesPerValue : last - SamplesPerValue;
        double v = 0.0;
        for (int k = first; k < first + SamplesPerValue; ++k)
            v += rings.phaseDiff[static_cast<std::size_t>(k)];
        return v;
    }

  private:
    // Identifies this path in PhaseSums::owner.
    static constexpr char kOwner = 0;

    // Phases and differences of a run, its sums already brought to its first
    // sample. `leaving` and `lagged` are the ring indexes of n - AverageLength
    // and n - DifferenceLag; with Wraps false no index of the run read from
    // there crosses the ring's end.
    template <bool Wraps>
    [[gnu::always_inline]] static void runSamples(const PhaseRings& rings, PhaseSums& sums, int n,
                                                  const int* x, int m, int leaving, int lagged) {
        const double* const inPhase = rings.inPhase.data();
        const double* const quadrature = rings.quadrature.data();
        double* const phase = rings.phase.data();
        double* const phaseDiff = rings.phaseDiff.data();
        for (int i = 0; i < m; ++i) {
            const int k = n + i;
            if (i > 0) {
                const auto in = static_cast<std::size_t>(k - 1);
                const std::size_t out = Wraps ? ringIndex(k - 1 - AverageLength)
                                              : static_cast<std::size_t>(leaving + i - 1);
                sums.inPhase = sums.inPhase + inPhase[in] - inPhase[out];
                sums.quadrature = sums.quadrature + quadrature[in] - quadrature[out];
            }
            // Over silence the straightforward sums are exactly zero, and so
            // is their phase; a remainder of rounding would give a phase at
            // random.
            const bool silent = sums.quiet >= AverageLength;
            if (silent) {
                sums.inPhase = 0.0;
                sums.quadrature = 0.0;
            }
            sums.quiet = x[i] == 0 ? (silent ? AverageLength : sums.quiet + 1) : 0;

            // Only the sums carry over from one sample to the next; the
            // arctangents of successive samples overlap in the processor.
            const double theta = fastmath::atan2(sums.inPhase, sums.quadrature);
            phase[k] = theta;
            const std::size_t back =
                Wraps ? ringIndex(k - DifferenceLag) : static_cast<std::size_t>(lagged + i);
            double d = theta - phase[back];
            if (d < -kMixPi) d += kMixTwoPi;
            if (d > kMixPi) d -= kMixTwoPi;
            phaseDiff[k] = d;
        }
    }

    static std::size_t ringIndex(int i) {
        return static_cast<std::size_t>(i < 0 ? i + RingLength : i);
    }
    // The window moves on by one sample: the product of n - 1 comes in and
    // that of n - 1 - AverageLength leaves.
    static void advance(const double* inPhase, const double* quadrature, PhaseSums& sums, int n) {
        const auto in = static_cast<std::size_t>(n - 1);
        const std::size_t out = ringIndex(n - 1 - AverageLength);
        sums.inPhase = sums.inPhase + inPhase[in] - inPhase[out];
        sums.quadrature = sums.quadrature + quadrature[in] - quadrature[out];
    }

    // The sums over n - AverageLength .. n - 1 added up in the order of the
    // straightforward form, so they equal its sums exactly.
    static void recompute(const double* inPhase, const double* quadrature, PhaseSums& sums, int n) {
        double si = 0.0;
        double sq = 0.0;
        for (int k = n - AverageLength; k < n; ++k) {
            const std::size_t i = ringIndex(k);
            si += inPhase[i];
            sq += quadrature[i];
        }
        sums.inPhase = si;
        sums.quadrature = sq;
        // x was zero exactly where both products are zero.
        int quiet = 0;
        while (quiet < AverageLength) {
            const std::size_t i = ringIndex(n - 1 - quiet);
            if (inPhase[i] != 0.0 || quadrature[i] != 0.0) break;
            ++quiet;
        }
        sums.quiet = quiet;
    }
};

}  // namespace selvane::demod
