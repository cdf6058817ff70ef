#include "demod/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <limits>
#include <type_traits>

#include "demod/fast_math.h"

namespace selvane::demod {

namespace {

// The constants of the display as they have always been written: the twiddle
// angle, the oscillator step and its wrap are each computed with their own
// rounding of 2 pi.
constexpr double kTwiddleTwoPi = 6.2831853072;
constexpr double kTwiddleStep = 0.0078125;  // 1 / 128
constexpr double kOscillatorPi = 3.1415926536;
constexpr double kOscillatorWrap = 6.2831853;
constexpr double kManyTurns = 64 * kOscillatorWrap;
// What a wrap by 6.2831853 leaves over a whole turn, as a rotation.
const double kWrapRestCos = std::cos(6.283185307179586 - kOscillatorWrap);
const double kWrapRestSin = std::sin(6.283185307179586 - kOscillatorWrap);
constexpr double kInputScale = 0.7;
constexpr double kLevelScale = 60.0;
constexpr double kSilence = 1e-9;
constexpr int kLevelLimit = 255;
// A range narrower than this is read as the range dialog stores it.
constexpr int kNarrowestRange = 100;

int levelOf(double p, int d) {
    if (p <= kSilence) return 0;
    const double v = kLevelScale * std::sqrt(p) / d;
    if (!(v < kLevelLimit)) return kLevelLimit;
    return static_cast<int>(v);
}

// Position i of the transform's output holds bin kBitReversed[i].
constexpr std::array<std::uint8_t, kSpectrumPoints> makeBitReversed() {
    std::array<std::uint8_t, kSpectrumPoints> t{};
    for (int i = 0; i < kSpectrumPoints; ++i) {
        int r = 0;
        for (int bit = 0; bit < kSpectrumOrder; ++bit)
            if (i & (1 << bit)) r |= 1 << (kSpectrumOrder - 1 - bit);
        t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(r);
    }
    return t;
}
constexpr std::array<std::uint8_t, kSpectrumPoints> kBitReversed = makeBitReversed();

void bitReverse(std::array<double, kSpectrumPoints>& v, int order) {
    const int n = 1 << order;
    for (int i = 0; i < n; ++i) {
        // The table serves the full 128 points; a shorter transform (never
        // used here) reverses its own bits.
        int r = 0;
        if (order == kSpectrumOrder) {
            r = kBitReversed[static_cast<std::size_t>(i)];
        } else {
            for (int bit = 0; bit < order; ++bit)
                if (i & (1 << bit)) r |= 1 << (order - 1 - bit);
        }
        if (r > i) std::swap(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(r)]);
    }
}

}  // namespace

SpectrumRange effectiveRange(int spectrumMin, int spectrumMax) {
    SpectrumRange r{spectrumMin, spectrumMax};
    if (r.max > r.min) return r;
    r.min = std::min(r.min, std::numeric_limits<int>::max() - kNarrowestRange);
    r.max = r.min + kNarrowestRange;
    return r;
}

SpectrumRange storedRange(int min, int max) {
    return {min, min >= max ? min + kNarrowestRange : max};
}

int decimation(const SpectrumRange& range) {
    const long long width = static_cast<long long>(range.max) - range.min;
    if (width <= 0) return static_cast<int>(kSpectrumSampleRate);
    return static_cast<int>(std::max<long long>(1, static_cast<long long>(kSpectrumSampleRate) / width));
}

SpectrumSpan spectrumSpan(const SpectrumRange& range) {
    return {(static_cast<double>(range.max) + range.min) / 2.0,
            kSpectrumSampleRate / decimation(range)};
}

SpectrumTwiddles::SpectrumTwiddles() {
    for (int i = 0; i <= kSpectrumPoints; ++i) {
        const double angle = i * kTwiddleTwoPi * kTwiddleStep;
        cos[static_cast<std::size_t>(i)] = std::cos(angle);
        negSin[static_cast<std::size_t>(i)] = -std::sin(angle);
    }
}

const SpectrumTwiddles& spectrumTwiddles() {
    static const SpectrumTwiddles table;
    return table;
}

void Fft128(std::array<double, kSpectrumPoints>& a, std::array<double, kSpectrumPoints>& b,
            int order, int n, int count, bool scale) {
    const SpectrumTwiddles& tw = spectrumTwiddles();
    for (int s = 0; s < order; ++s) {
        const int half = 1 << (order - 1 - s);
        const int step = 1 << s;
        for (int j = 0; j < half; ++j) {
            const double c = tw.cos[static_cast<std::size_t>(j * step)];
            const double t = tw.negSin[static_cast<std::size_t>(j * step)];
            for (int k = 0; k + j + half < n; k += 2 * half) {
                const auto ia = static_cast<std::size_t>(k + j);
                const auto ib = static_cast<std::size_t>(k + j + half);
                const double dA = a[ia] - a[ib];
                const double dB = b[ia] - b[ib];
                a[ia] += a[ib];
                b[ia] += b[ib];
                a[ib] = t * dB + c * dA;
                b[ib] = c * dB - t * dA;
            }
        }
    }
    bitReverse(a, order);
    bitReverse(b, order);
    if (scale) {
        for (int i = 0; i < n; ++i) {
            a[static_cast<std::size_t>(i)] /= count;
            b[static_cast<std::size_t>(i)] /= count;
        }
    }
}

void SpectrumAnalyser::configure(const SpectrumRange& range) {
    if (configured_ && range == range_) return;
    const SpectrumRange r = effectiveRange(range.min, range.max);
    configured_ = true;
    range_ = range;
    d_ = decimation(r);
    step_ = (static_cast<double>(r.max) + r.min) * kOscillatorPi / kSpectrumSampleRate;
    const std::size_t quads = (static_cast<std::size_t>(d_) + 3) / 4;
    segmentTurnCos_ = std::cos(d_ * step_);
    segmentTurnSin_ = std::sin(d_ * step_);
    phasorValid_ = false;
    segCos_.assign(quads, Quad{0.0f, 0.0f, 0.0f, 0.0f});
    segSin_.assign(quads, Quad{0.0f, 0.0f, 0.0f, 0.0f});
    for (int k = 0; k < d_; ++k) {
        const auto q = static_cast<std::size_t>(k / 4);
        segCos_[q][k % 4] = static_cast<float>(std::cos(k * step_));
        segSin_[q][k % 4] = static_cast<float>(std::sin(k * step_));
    }
}

namespace {

using Quad = float __attribute__((vector_size(16)));

// Four samples from k on as floats, x = byte - 128 or the int itself.
inline Quad fourSamples(const std::uint8_t* p) {
#ifdef __SSE2__
    std::int32_t word = 0;
    std::memcpy(&word, p, sizeof word);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(word);
    const __m128i ints = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
    return reinterpret_cast<Quad>(_mm_cvtepi32_ps(ints)) - 128.0f;
#else
    return Quad{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                static_cast<float>(p[3])} -
           128.0f;
#endif
}
inline Quad fourSamples(const int* p) {
    using Ints = int __attribute__((vector_size(16)));
    Ints v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, Quad);
}

// The transform of Fft128 on complex values held as (real, imaginary)
// vectors, without its last two steps: the bins stay in bit-reversed order,
// and nothing is divided.
using Complex = double __attribute__((vector_size(16)));

void fftUnordered(std::array<Complex, kSpectrumPoints>& z) {
    const SpectrumTwiddles& tw = spectrumTwiddles();
#if !defined(__clang__)
    using Mask = long __attribute__((vector_size(16)));
    const Mask swap{1, 0};
#endif
    for (int half = kSpectrumPoints / 2, step = 1; half >= 1; half /= 2, step *= 2) {
        for (int j = 0; j < half; ++j) {
            // (d.re + i d.im)(c + i t) = (c d.re - t d.im) + i (t d.re + c d.im)
            const double c = tw.cos[static_cast<std::size_t>(j * step)];
            const double t = tw.negSin[static_cast<std::size_t>(j * step)];
            const Complex cc{c, c};
            const Complex tt{-t, t};
            for (int k = j; k < kSpectrumPoints; k += 2 * half) {
                Complex& za = z[static_cast<std::size_t>(k)];
                Complex& zb = z[static_cast<std::size_t>(k + half)];
                const Complex d = za - zb;
                za += zb;
#if defined(__clang__)
                const Complex dSwapped = __builtin_shufflevector(d, d, 1, 0);
#else
                const Complex dSwapped = __builtin_shuffle(d, swap);
#endif
                zb = d * cc + dSwapped * tt;
            }
        }
    }
}

}  // namespace

void SpectrumAnalyser::finishOutput(SpectrumColumnSink& sink, bool plain) {
    w_ = 0;
    if (++u_ < kSpectrumPoints) return;
    u_ = 0;
    phasorValid_ = false;  // set from the phase again once a column
    WaterfallColumn column{};
    if (plain) {
        std::array<double, kSpectrumPoints> a{};
        std::array<double, kSpectrumPoints> b{};
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = kInputScale * s_[i];
            b[i] = kInputScale * c_[i];
        }
        Fft128(a, b, kSpectrumOrder, kSpectrumPoints, kSpectrumPoints, true);
        for (int r = 0; r < kSpectrumPoints; ++r) {
            const auto k = static_cast<std::size_t>((r + kSpectrumPoints / 2) % kSpectrumPoints);
            column[static_cast<std::size_t>(r)] =
                static_cast<std::uint8_t>(levelOf(a[k] * a[k] + b[k] * b[k], d_));
        }
    } else {
        std::array<Complex, kSpectrumPoints> z;
        for (std::size_t i = 0; i < z.size(); ++i)
            z[i] = Complex{kInputScale * c_[i], kInputScale * s_[i]};
        fftUnordered(z);
        // Division by 128 and multiplication by 1/128 are the same exact step.
        constexpr double kScale = 1.0 / kSpectrumPoints;
        for (int r = 0; r < kSpectrumPoints; ++r) {
            const int bin = (r + kSpectrumPoints / 2) % kSpectrumPoints;
            const Complex v = z[kBitReversed[static_cast<std::size_t>(bin)]] * kScale;
            column[static_cast<std::size_t>(r)] =
                static_cast<std::uint8_t>(levelOf(v[1] * v[1] + v[0] * v[0], d_));
        }
    }
    sink.column(column);
}

void SpectrumAnalyser::processReference(int x, const SpectrumRange& range,
                                        SpectrumColumnSink& sink) {
    configure(range);
    const auto u = static_cast<std::size_t>(u_);
    if (w_ > 0) {
        c_[u] += x * std::cos(psi_);
        s_[u] += x * std::sin(psi_);
    } else {
        c_[u] = x * std::cos(psi_);
        s_[u] = x * std::sin(psi_);
    }
    psi_ += step_;
    if (psi_ > kOscillatorWrap) psi_ -= kOscillatorWrap;
    phasorValid_ = false;
    // A range made narrower leaves w beyond the new D: the output ends now.
    if (++w_ >= d_) finishOutput(sink, true);
}

template <class Sample>
void SpectrumAnalyser::run(const Sample* x, std::size_t count, const SpectrumRange& range,
                           SpectrumColumnSink& sink) {
    configure(range);
    constexpr int kOffset = std::is_same_v<Sample, std::uint8_t> ? 128 : 0;
    std::size_t i = 0;
    while (i < count) {
        // One segment: the samples up to the end of the current output,
        // summed against cos(k step) and sin(k step), four at a time.
        const std::size_t len =
            std::min(count - i, static_cast<std::size_t>(std::max(1, d_ - w_)));
        const Sample* xs = x + i;
        Quad accC{0.0f, 0.0f, 0.0f, 0.0f};
        Quad accS{0.0f, 0.0f, 0.0f, 0.0f};
        std::size_t k = 0;
        for (; k + 4 <= len; k += 4) {
            const Quad xf = fourSamples(xs + k);
            accC += xf * segCos_[k / 4];
            accS += xf * segSin_[k / 4];
        }
        double sumC = (static_cast<double>(accC[0]) + accC[1]) + (static_cast<double>(accC[2]) + accC[3]);
        double sumS = (static_cast<double>(accS[0]) + accS[1]) + (static_cast<double>(accS[2]) + accS[3]);
        for (; k < len; ++k) {
            const double v = static_cast<int>(xs[k]) - kOffset;
            sumC += v * segCos_[k / 4][k % 4];
            sumS += v * segSin_[k / 4][k % 4];
        }
        // cos(psi + k step) = cos psi cos(k step) - sin psi sin(k step), and
        // sin(psi + k step) = sin psi cos(k step) + cos psi sin(k step).
        if (!phasorValid_) {
            fastmath::sinCos(psi_, phasorSin_, phasorCos_);
            phasorValid_ = true;
        }
        const double cp = phasorCos_;
        const double sp = phasorSin_;
        const double cAdd = cp * sumC - sp * sumS;
        const double sAdd = sp * sumC + cp * sumS;
        const auto u = static_cast<std::size_t>(u_);
        if (w_ > 0) {
            c_[u] += cAdd;
            s_[u] += sAdd;
        } else {
            c_[u] = cAdd;
            s_[u] = sAdd;
        }
        // The phase moves on by len steps, less the wraps; the phasor turns
        // with it: by the step of a whole segment, and by the small rest that
        // a wrap by 6.2831853 instead of 2 pi leaves.
        psi_ += static_cast<double>(len) * step_;
        if (psi_ > kManyTurns) {
            // A step of many turns (a range far above the audio) wraps at once.
            psi_ = std::fmod(psi_, kOscillatorWrap);
            phasorValid_ = false;
        }
        int wraps = 0;
        while (psi_ > kOscillatorWrap) {
            psi_ -= kOscillatorWrap;
            ++wraps;
        }
        if (phasorValid_) {
            double rc = segmentTurnCos_;
            double rs = segmentTurnSin_;
            if (len != static_cast<std::size_t>(d_)) fastmath::sinCos(static_cast<double>(len) * step_, rs, rc);
            for (int n = 0; n < wraps; ++n) {
                const double c = rc * kWrapRestCos - rs * kWrapRestSin;
                rs = rs * kWrapRestCos + rc * kWrapRestSin;
                rc = c;
            }
            const double c = phasorCos_ * rc - phasorSin_ * rs;
            phasorSin_ = phasorSin_ * rc + phasorCos_ * rs;
            phasorCos_ = c;
        }
        i += len;
        w_ += static_cast<int>(len);
        if (w_ >= d_) finishOutput(sink, false);
    }
}

void SpectrumAnalyser::process(const int* x, std::size_t count, const SpectrumRange& range,
                               SpectrumColumnSink& sink) {
    run(x, count, range, sink);
}

void SpectrumAnalyser::processBytes(const std::uint8_t* bytes, std::size_t count,
                                    const SpectrumRange& range, SpectrumColumnSink& sink) {
    run(bytes, count, range, sink);
}

void Waterfall::column(const WaterfallColumn& levels) {
    for (int r = 0; r < kSpectrumPoints; ++r) {
        const std::uint8_t g = levels[static_cast<std::size_t>(r)];
        image_.setPixel(x_, r, {g, g, g});
    }
    x_ = (x_ + 1) % kWaterfallColumns;
    ++columns_;
}

void Waterfall::prepareForDrawing() {
    if (valid_) return;
    std::fill(image_.rgb.begin(), image_.rgb.end(), std::uint8_t{0});
    valid_ = true;
}

void SpectrumDisplay::spectrumSamples(const int* x, std::size_t count) {
    const std::uint64_t before = waterfall_.columnsDrawn();
    analyser_.process(x, count, {settings_.SpectrumMin, settings_.SpectrumMax}, waterfall_);
    if (waterfall_.columnsDrawn() != before) ui_.requestRedraw();
}

void SpectrumDisplay::spectrumBytes(const std::uint8_t* bytes, std::size_t count) {
    const std::uint64_t before = waterfall_.columnsDrawn();
    analyser_.processBytes(bytes, count, {settings_.SpectrumMin, settings_.SpectrumMax},
                           waterfall_);
    if (waterfall_.columnsDrawn() != before) ui_.requestRedraw();
}

}  // namespace selvane::demod
