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
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "demod/demod_state.h"
#include "demod/fast_math.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// An oscillator whose step is known at compile time: the cosine and sine of
// k steps (k < Count), made in long double at compile time, as the pairs
// {cos, sin} and {-sin, cos} that turn a phasor {c, s} by k steps.
template <int Count>
struct OscillatorSteps {
    struct alignas(16) Pair {
        double a;
        double b;
    };
    std::array<Pair, Count> cosSin{};
    std::array<Pair, Count> minusSinCos{};

    static constexpr OscillatorSteps make(double step) {
        // A run then wraps round at most once.
        if (!(step > 0.0 && step * Count < kMixTwoPi)) throw "step out of range";
        OscillatorSteps t;
        for (int k = 0; k < Count; ++k) {
            // k * step needs at most 57 bits, exact in long double.
            const long double a = static_cast<long double>(step) * k;
            const auto c = static_cast<double>(fastmath::detail::cosSeries(a));
            const auto s = static_cast<double>(fastmath::detail::sinSeries(a));
            t.cosSin[static_cast<std::size_t>(k)] = {c, s};
            t.minusSinCos[static_cast<std::size_t>(k)] = {-s, c};
        }
        return t;
    }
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

    // The same for an oscillator whose step `steps` were made for. The
    // phase advances by the same doubles; only the first sample of the run,
    // and the first after the phase wraps round, take a sine and cosine of
    // their own (an anchor), which the others turn by the tabulated steps.
    // The phase as the doubles advance it strays from anchor + k step by at
    // most 2^-51 (half a unit in the last place below 2 pi) per step, so over
    // the nine steps of a run the results stay within 2^-47 (absolute) of
    // the library's sine and cosine of the phase: a part in 10^13 of a
    // product, less than the running sums' own rounding.
    [[gnu::always_inline]] static void mix(double* sinOut, double* cosOut, int m,
                                           double& mixerPhase, double step,
                                           const OscillatorSteps<kLongestRun>& steps) {
        const Anchors a = anchors(m, mixerPhase, step);
        if (a.wraps > 1) {  // a phase far outside the circle: sample by sample
            double phase = a.start;
            mix(sinOut, cosOut, m, phase, step);
            return;
        }
        const auto store = [sinOut, cosOut](int i, const Turned& v) {
#ifdef __SSE2__
            _mm_storel_pd(cosOut + i, v);
            _mm_storeh_pd(sinOut + i, v);
#else
            cosOut[i] = v.cos;
            sinOut[i] = v.sin;
#endif
        };
        turn(0, a.wrapAt, a.start, steps, store);
        if (a.wrapAt < m) turn(a.wrapAt, m, a.restart, steps, store);
    }

    // The products of m <= runLength(n) samples from ring index n with that
    // oscillator, written to the rings: the very doubles that mix() and then
    // processRun() give, without the sines and cosines going through memory.
    // processProducts() then does the rest.
    [[gnu::always_inline]] static void mixProducts(const PhaseRings& rings, int n, const int* x,
                                                   int m, double& mixerPhase, double step,
                                                   const OscillatorSteps<kLongestRun>& steps) {
        double* const inPhase = rings.inPhase.data() + n;
        double* const quadrature = rings.quadrature.data() + n;
        const Anchors a = anchors(m, mixerPhase, step);
        if (a.wraps > 1) {
            double sinBuf[kLongestRun];
            double cosBuf[kLongestRun];
            double phase = a.start;
            mix(sinBuf, cosBuf, m, phase, step);
            products(inPhase, quadrature, x, sinBuf, cosBuf, m);
            return;
        }
        const auto store = [inPhase, quadrature, x](int i, const Turned& v) {
#ifdef __SSE2__
            const __m128d p = _mm_mul_pd(_mm_set1_pd(static_cast<double>(x[i])), v);
            _mm_storel_pd(inPhase + i, p);
            _mm_storeh_pd(quadrature + i, p);
#else
            inPhase[i] = x[i] * v.cos;
            quadrature[i] = x[i] * v.sin;
#endif
        };
        turn(0, a.wrapAt, a.start, steps, store);
        if (a.wrapAt < m) turn(a.wrapAt, m, a.restart, steps, store);
    }

    // A run of m <= runLength(n) samples from ring index n: x and the
    // oscillator's sine and cosine of each. At a value boundary returns the
    // value, as PhaseDifferentiator::process does at its last sample.
    [[gnu::always_inline]] static std::optional<double> processRun(const PhaseRings& rings,
                                                                   PhaseSums& sums, int n,
                                                                   const int* x,
                                                                   const double* sinIn,
                                                                   const double* cosIn, int m) {
        products(rings.inPhase.data() + n, rings.quadrature.data() + n, x, sinIn, cosIn, m);
        return processProducts(rings, sums, n, x, m);
    }

    // The same with the run's products already in the rings.
    [[gnu::always_inline]] static std::optional<double> processProducts(const PhaseRings& rings,
                                                                        PhaseSums& sums, int n,
                                                                        const int* x, int m) {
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
        // In full: the loop would cost a third as much again as its sums.
#pragma GCC unroll 16
        for (int k = first; k < first + SamplesPerValue; ++k)
            v += rings.phaseDiff[static_cast<std::size_t>(k)];
        return v;
    }

  private:
    // {cos, sin} of one sample, in one register where SSE2 is there.
#ifdef __SSE2__
    using Turned = __m128d;
#else
    struct Turned {
        double cos;
        double sin;
    };
#endif

    // Where a run's anchors are: its first sample at `start` and, if the
    // phase wraps round inside the run, the sample wrapAt at `restart`. The
    // phase advances over the run meanwhile.
    struct Anchors {
        double start;
        double restart;
        int wrapAt;
        int wraps;
    };
    [[gnu::always_inline]] static Anchors anchors(int m, double& mixerPhase, double step) {
        Anchors a{mixerPhase, 0.0, m, 0};
        for (int i = 0; i < m; ++i) {
            mixerPhase = mixerPhase + step;
            if (mixerPhase > kMixTwoPi) {
                mixerPhase = mixerPhase - kMixTwoPi;
                ++a.wraps;
                if (i + 1 < m) {
                    a.wrapAt = i + 1;
                    a.restart = mixerPhase;
                }
            }
        }
        return a;
    }

    [[gnu::always_inline]] static void products(double* inPhase, double* quadrature, const int* x,
                                                const double* sinIn, const double* cosIn, int m) {
        for (int i = 0; i < m; ++i) {
            inPhase[i] = x[i] * cosIn[i];
            quadrature[i] = x[i] * sinIn[i];
        }
    }

    // Samples from .. to - 1 of a run from the anchor at `from` with phase
    // `phase`: {cos, sin} = c0 {cos, sin}(k step) + s0 {-sin, cos}(k step),
    // handed to store(i, {cos, sin}).
    template <class Store>
    [[gnu::always_inline]] static void turn(int from, int to, double phase,
                                            const OscillatorSteps<kLongestRun>& steps,
                                            const Store& store) {
        double s0 = 0.0;
        double c0 = 0.0;
        fastmath::sinCos(phase, s0, c0);
        const auto* cs = steps.cosSin.data();
        const auto* ns = steps.minusSinCos.data();
#ifdef __SSE2__
        const __m128d c = _mm_set1_pd(c0);
        const __m128d s = _mm_set1_pd(s0);
        for (int i = from, k = 0; i < to; ++i, ++k)
            store(i, _mm_add_pd(_mm_mul_pd(c, _mm_load_pd(&cs[k].a)),
                                _mm_mul_pd(s, _mm_load_pd(&ns[k].a))));
#else
        for (int i = from, k = 0; i < to; ++i, ++k)
            store(i, Turned{c0 * cs[k].a + s0 * ns[k].a, c0 * cs[k].b + s0 * ns[k].b});
#endif
    }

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
        // Only the sums carry over from one sample to the next: they go
        // first, then the arctangents of the whole run side by side.
        double inSums[kLongestRun];
        double quadSums[kLongestRun];
        const auto slide = [&](int i) {
            const auto in = static_cast<std::size_t>(n + i - 1);
            const std::size_t out = Wraps ? ringIndex(n + i - 1 - AverageLength)
                                          : static_cast<std::size_t>(leaving + i - 1);
            sums.inPhase = sums.inPhase + inPhase[in] - inPhase[out];
            sums.quadrature = sums.quadrature + quadrature[in] - quadrature[out];
        };
        if (sums.quiet + m <= AverageLength) {
            // The count of zeros cannot reach the window inside this run, so
            // no sample is silent: the sums just slide, and the count ends
            // as the zeros at the run's end (added to it if all are zero).
            inSums[0] = sums.inPhase;
            quadSums[0] = sums.quadrature;
            for (int i = 1; i < m; ++i) {
                slide(i);
                inSums[i] = sums.inPhase;
                quadSums[i] = sums.quadrature;
            }
            int zeros = 0;
            while (zeros < m && x[m - 1 - zeros] == 0) ++zeros;
            sums.quiet = zeros == m ? sums.quiet + m : zeros;
        } else {
            for (int i = 0; i < m; ++i) {
                if (i > 0) slide(i);
                // Over silence the straightforward sums are exactly zero, and
                // so is their phase; a remainder of rounding would give a
                // phase at random.
                const bool silent = sums.quiet >= AverageLength;
                if (silent) {
                    sums.inPhase = 0.0;
                    sums.quadrature = 0.0;
                }
                sums.quiet = x[i] == 0 ? (silent ? AverageLength : sums.quiet + 1) : 0;
                inSums[i] = sums.inPhase;
                quadSums[i] = sums.quadrature;
            }
        }
        // A run never crosses the ring's end, and the phases it reads lie
        // further back than it writes.
        fastmath::atan2Run(inSums, quadSums, phase + n, m);
        int i = 0;
#ifdef __SSE2__
        if (!Wraps) {
            // The same comparisons and sums as below, chosen by masks.
            const __m128d minusPi = _mm_set1_pd(-kMixPi);
            const __m128d pi = _mm_set1_pd(kMixPi);
            const __m128d twoPi = _mm_set1_pd(kMixTwoPi);
            const auto choose = [](__m128d mask, __m128d yes, __m128d no) {
                return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
            };
            for (; i + 2 <= m; i += 2) {
                __m128d d = _mm_sub_pd(_mm_loadu_pd(phase + n + i), _mm_loadu_pd(phase + lagged + i));
                d = choose(_mm_cmplt_pd(d, minusPi), _mm_add_pd(d, twoPi), d);
                d = choose(_mm_cmpgt_pd(d, pi), _mm_sub_pd(d, twoPi), d);
                _mm_storeu_pd(phaseDiff + n + i, d);
            }
        }
#endif
        for (; i < m; ++i) {
            const int k = n + i;
            const std::size_t back =
                Wraps ? ringIndex(k - DifferenceLag) : static_cast<std::size_t>(lagged + i);
            double d = phase[k] - phase[back];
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
