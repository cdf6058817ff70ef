#include "demod/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <limits>
#include <type_traits>

namespace selvane::demod {

namespace {

// The constants of the display as they have always been written: the twiddle
// angle, the oscillator step and its wrap are each computed with their own
// rounding of 2 pi.
constexpr double kTwiddleTwoPi = 6.2831853072;
constexpr double kTwiddleStep = 0.0078125;  // 1 / 128
constexpr double kOscillatorPi = 3.1415926536;
constexpr double kOscillatorWrap = 6.2831853;
constexpr double kInputScale = 0.7;
constexpr double kLevelScale = 60.0;
constexpr double kSilence = 1e-9;
constexpr int kLevelLimit = 255;
// The fast form's tables hold fractions of 2^14 in 16 bits, and its sums run
// over groups of eight samples, blocks of at most kBlock at a time.
constexpr int kFractionOne = 1 << 14;
constexpr int kGroup = 8;
constexpr std::size_t kBlock = 1024;
// A group adds eight products of at most (largest magnitude) x 2^14 to the
// four 32-bit lanes of a sum: the sum of the largest magnitudes over the
// groups an output's lanes hold stays below 2^31 / 2^17, so that even the
// four lanes together fit in 32 bits.
constexpr int kLaneCapacity = (1 << 14) - 1;
// What is subtracted from a sample before it is mixed: audio bytes are
// centred on 128.
template <class Sample>
constexpr int kOffsetOf = std::is_same_v<Sample, std::uint8_t> ? 128 : 0;

std::int16_t toFraction(double v) { return static_cast<std::int16_t>(std::lround(v * kFractionOne)); }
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
    const int d = decimation(r);
    const double step = (static_cast<double>(r.max) + r.min) * kOscillatorPi / kSpectrumSampleRate;
    if (configured_) {
        // The rest of the column goes on from the phase reached: what is
        // summed so far is turned by the old tables, and the frame of the
        // new ones is turned to meet that phase.
        flushLanes(u_);
        delta_ += u_ * (d_ * step_ - d * step) + w_ * (step_ - step);
    }
    configured_ = true;
    range_ = range;
    d_ = d;
    step_ = step;
    const std::size_t padded = static_cast<std::size_t>(d_) + kGroup;
    segCos_.assign(padded, 0);
    segSin_.assign(padded, 0);
    for (int k = 0; k < d_; ++k) {
        segCos_[static_cast<std::size_t>(k)] = toFraction(std::cos(k * step_));
        segSin_[static_cast<std::size_t>(k)] = toFraction(std::sin(k * step_));
    }
    makeTurns();
}

void SpectrumAnalyser::makeTurns() {
    for (int u = 0; u < kSpectrumPoints; ++u) {
        const double a = u * (d_ * step_) + delta_;
        turnCos_[static_cast<std::size_t>(u)] = static_cast<float>(std::cos(a) / kFractionOne);
        turnSin_[static_cast<std::size_t>(u)] = static_cast<float>(std::sin(a) / kFractionOne);
    }
}

namespace {

#ifdef __SSE2__
// Lanes of eight 16-bit values kept by mask k: the first k.
alignas(16) constexpr std::int16_t kLaneMasks[kGroup + 1][kGroup] = {
    {0, 0, 0, 0, 0, 0, 0, 0},         {-1, 0, 0, 0, 0, 0, 0, 0},
    {-1, -1, 0, 0, 0, 0, 0, 0},       {-1, -1, -1, 0, 0, 0, 0, 0},
    {-1, -1, -1, -1, 0, 0, 0, 0},     {-1, -1, -1, -1, -1, 0, 0, 0},
    {-1, -1, -1, -1, -1, -1, 0, 0},   {-1, -1, -1, -1, -1, -1, -1, 0},
    {-1, -1, -1, -1, -1, -1, -1, -1},
};

inline __m128i load8(const std::int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// The samples of a block as 16-bit values, with the largest magnitude among
// them; -1 when one is too large for the 16-bit sums (these blocks are
// summed one sample at a time).
int toShorts(const std::uint8_t* x, std::size_t n, std::int16_t* out) {
    std::size_t k = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    for (; k + 16 <= n; k += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_sub_epi16(_mm_unpacklo_epi8(b, zero), centre));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8),
                         _mm_sub_epi16(_mm_unpackhi_epi8(b, zero), centre));
    }
#endif
    for (; k < n; ++k) out[k] = static_cast<std::int16_t>(x[k] - 128);
    return 128;
}
int toShorts(const int* x, std::size_t n, std::int16_t* out) {
    constexpr int kTop = std::numeric_limits<std::int16_t>::max();
    int lo = 0;
    int hi = 0;
    std::size_t k = 0;
#ifdef __SSE2__
    // Packed with saturation: a sample that does not fit shows as the end
    // of the 16-bit range, and the block is then taken as too wide.
    __m128i vlo = _mm_setzero_si128();
    __m128i vhi = _mm_setzero_si128();
    for (; k + 8 <= n; k += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k + 4));
        const __m128i v = _mm_packs_epi32(a, b);
        vlo = _mm_min_epi16(vlo, v);
        vhi = _mm_max_epi16(vhi, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
    }
    alignas(16) std::int16_t l[kGroup];
    alignas(16) std::int16_t h[kGroup];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), vlo);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), vhi);
    for (int i = 0; i < kGroup; ++i) {
        lo = std::min(lo, static_cast<int>(l[i]));
        hi = std::max(hi, static_cast<int>(h[i]));
    }
#endif
    for (; k < n; ++k) {
        lo = std::min(lo, x[k]);
        hi = std::max(hi, x[k]);
        out[k] = static_cast<std::int16_t>(std::clamp(x[k], -kTop - 1, kTop));
    }
    if (lo < -kTop || hi >= kTop) return -1;
    // A single group of such samples could overflow the lanes.
    const int largest = std::max(-lo, hi);
    return largest <= kLaneCapacity ? largest : -1;
}

// Adds x[k] tc[k] and x[k] ts[k], k < n, to the four 32-bit lanes of each
// sum, two products to a lane and group of eight (the tables are padded,
// and samples past n are masked off).
inline void addToLanes(const std::int16_t* x, int n, const std::int16_t* tc,
                       const std::int16_t* ts, std::int32_t* lanesC, std::int32_t* lanesS) {
#ifdef __SSE2__
    __m128i accC = _mm_load_si128(reinterpret_cast<const __m128i*>(lanesC));
    __m128i accS = _mm_load_si128(reinterpret_cast<const __m128i*>(lanesS));
    int k = 0;
    for (; k + kGroup <= n; k += kGroup) {
        const __m128i xv = load8(x + k);
        accC = _mm_add_epi32(accC, _mm_madd_epi16(xv, load8(tc + k)));
        accS = _mm_add_epi32(accS, _mm_madd_epi16(xv, load8(ts + k)));
    }
    if (k < n) {
        const __m128i xv = _mm_and_si128(load8(x + k), load8(kLaneMasks[n - k]));
        accC = _mm_add_epi32(accC, _mm_madd_epi16(xv, load8(tc + k)));
        accS = _mm_add_epi32(accS, _mm_madd_epi16(xv, load8(ts + k)));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(lanesC), accC);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanesS), accS);
#else
    for (int k = 0; k < n; ++k) {
        lanesC[k % 4] += x[k] * tc[k];
        lanesS[k % 4] += x[k] * ts[k];
    }
#endif
}

}  // namespace

void SpectrumAnalyser::accumulate(const std::int16_t* x, int n, int largest) {
    const int groups = (n + kGroup - 1) / kGroup;
    if (laneLoad_ + groups * largest > kLaneCapacity) {
        accumulateInParts(x, n, largest);
        return;
    }
    laneLoad_ += groups * largest;
    addToLanes(x, n, segCos_.data() + w_, segSin_.data() + w_, lanesC_[static_cast<std::size_t>(u_)].data(),
               lanesS_[static_cast<std::size_t>(u_)].data());
}

void SpectrumAnalyser::accumulateInParts(const std::int16_t* x, int n, int largest) {
    // The lanes could overflow: they are added in first, and a very long
    // segment goes in parts.
    const int perPart = std::max(1, kLaneCapacity / std::max(1, largest)) * kGroup;
    const int start = w_;
    for (int k = 0; k < n; k += perPart) {
        flushLanes(u_);
        laneLoad_ = 0;
        w_ = start + k;
        accumulate(x + k, std::min(perPart, n - k), largest);
    }
    w_ = start;
}

void SpectrumAnalyser::wholeOutputs(const std::int16_t* x, int count) {
    const std::int16_t* tc = segCos_.data();
    const std::int16_t* ts = segSin_.data();
    for (int o = 0; o < count; ++o, x += d_) {
        const auto u = static_cast<std::size_t>(u_ + o);
        addToLanes(x, d_, tc, ts, lanesC_[u].data(), lanesS_[u].data());
    }
}

void SpectrumAnalyser::accumulateWide(const int* x, int n) {
    double sumC = 0.0;
    double sumS = 0.0;
    for (int k = 0; k < n; ++k) {
        sumC += static_cast<double>(x[k]) * segCos_[static_cast<std::size_t>(w_ + k)];
        sumS += static_cast<double>(x[k]) * segSin_[static_cast<std::size_t>(w_ + k)];
    }
    const auto u = static_cast<std::size_t>(u_);
    const double tc = turnCos_[u];
    const double ts = turnSin_[u];
    frameC_[u] += static_cast<float>(tc * sumC - ts * sumS);
    frameS_[u] += static_cast<float>(ts * sumC + tc * sumS);
}

void SpectrumAnalyser::flushLanes(int last) {
    using Floats = float __attribute__((vector_size(16)));
    for (std::size_t u = 0; u <= static_cast<std::size_t>(last); u += 4) {
        Floats sumC;
        Floats sumS;
#ifdef __SSE2__
        // The four lanes of four outputs, added across: one sum per output.
        const auto across = [](std::array<std::int32_t, 4>* lanes) {
            __m128i* v = reinterpret_cast<__m128i*>(lanes);
            const __m128i a = _mm_load_si128(v), b = _mm_load_si128(v + 1);
            const __m128i c = _mm_load_si128(v + 2), d = _mm_load_si128(v + 3);
            const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
            const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
            const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
            const __m128i zero = _mm_setzero_si128();
            for (int i = 0; i < 4; ++i) _mm_store_si128(v + i, zero);
            return reinterpret_cast<Floats>(_mm_cvtepi32_ps(sums));
        };
        sumC = across(lanesC_.data() + u);
        sumS = across(lanesS_.data() + u);
#else
        for (std::size_t i = 0; i < 4; ++i) {
            std::array<std::int32_t, 4>& lc = lanesC_[u + i];
            std::array<std::int32_t, 4>& ls = lanesS_[u + i];
            sumC[i] = static_cast<float>(lc[0] + lc[1] + lc[2] + lc[3]);
            sumS[i] = static_cast<float>(ls[0] + ls[1] + ls[2] + ls[3]);
            lc = {};
            ls = {};
        }
#endif
        // (C + iS) turned by each output's place in the column.
        Floats tc;
        Floats ts;
        Floats fc;
        Floats fs;
        std::memcpy(&tc, turnCos_.data() + u, sizeof tc);
        std::memcpy(&ts, turnSin_.data() + u, sizeof ts);
        std::memcpy(&fc, frameC_.data() + u, sizeof fc);
        std::memcpy(&fs, frameS_.data() + u, sizeof fs);
        fc += tc * sumC - ts * sumS;
        fs += ts * sumC + tc * sumS;
        std::memcpy(frameC_.data() + u, &fc, sizeof fc);
        std::memcpy(frameS_.data() + u, &fs, sizeof fs);
    }
}

void SpectrumAnalyser::accumulateBeyondTable(int x) {
    const auto u = static_cast<std::size_t>(u_);
    const double a = u_ * (d_ * step_) + w_ * step_ + delta_;
    frameC_[u] += static_cast<float>(x * std::cos(a));
    frameS_[u] += static_cast<float>(x * std::sin(a));
}

namespace {

// The transform of Fft128 in single precision on the real and imaginary
// parts held apart, four butterflies to an instruction, without its last
// two steps: the bins stay in bit-reversed order, and nothing is divided.
// (The precision of floats moves a level, a whole number from 0 to 255, by
// at most one.)
using Floats = float __attribute__((vector_size(16)));
constexpr int kLanes = 4;

struct StageTwiddles {
    // For the stage of half-length h: cos and -sin of 2 pi j / 2h,
    // j = 0 .. h - 1, at offset h - 1 (128 - 1 values for the seven stages).
    alignas(16) std::array<float, kSpectrumPoints + kLanes> c{};
    alignas(16) std::array<float, kSpectrumPoints + kLanes> t{};
    StageTwiddles() {
        const SpectrumTwiddles& tw = spectrumTwiddles();
        for (int half = kSpectrumPoints / 2, step = 1; half >= 1; half /= 2, step *= 2)
            for (int j = 0; j < half; ++j) {
                c[static_cast<std::size_t>(half - 1 + j)] = static_cast<float>(tw.cos[static_cast<std::size_t>(j * step)]);
                t[static_cast<std::size_t>(half - 1 + j)] = static_cast<float>(tw.negSin[static_cast<std::size_t>(j * step)]);
            }
    }
};

inline Floats loadFloats(const float* p) {
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void storeFloats(float* p, Floats v) { std::memcpy(p, &v, sizeof v); }

// The four vectors of a 4 x 4 block, rows made columns.
inline void transpose(Floats& a, Floats& b, Floats& c, Floats& d) {
#ifdef __SSE2__
    __m128 r0 = reinterpret_cast<__m128>(a), r1 = reinterpret_cast<__m128>(b);
    __m128 r2 = reinterpret_cast<__m128>(c), r3 = reinterpret_cast<__m128>(d);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    a = reinterpret_cast<Floats>(r0);
    b = reinterpret_cast<Floats>(r1);
    c = reinterpret_cast<Floats>(r2);
    d = reinterpret_cast<Floats>(r3);
#else
    const Floats r[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        a[i] = r[i][0];
        b[i] = r[i][1];
        c[i] = r[i][2];
        d[i] = r[i][3];
    }
#endif
}

// The transform with its last two steps (half-lengths 2 and 1) done on
// 4 x 4 blocks turned on their side, so that they too take four butterflies
// to an instruction. The results stay turned: position 16 b + 4 p + l holds
// what position 16 b + 4 l + p of the plain order would (kRowSources
// below reads them so).
void fftUnordered(std::array<float, kSpectrumPoints>& re, std::array<float, kSpectrumPoints>& im) {
    static const StageTwiddles tw;
    for (int half = kSpectrumPoints / 2; half >= kLanes; half /= 2) {
        const float* tc = tw.c.data() + half - 1;
        const float* tt = tw.t.data() + half - 1;
        for (int k0 = 0; k0 < kSpectrumPoints; k0 += 2 * half) {
            float* ar = re.data() + k0;
            float* ai = im.data() + k0;
            float* br = ar + half;
            float* bi = ai + half;
            for (int j = 0; j < half; j += kLanes) {
                const Floats xr = loadFloats(ar + j), xi = loadFloats(ai + j);
                const Floats yr = loadFloats(br + j), yi = loadFloats(bi + j);
                const Floats c = loadFloats(tc + j), t = loadFloats(tt + j);
                const Floats dr = xr - yr, di = xi - yi;
                storeFloats(ar + j, xr + yr);
                storeFloats(ai + j, xi + yi);
                storeFloats(br + j, c * dr - t * di);
                storeFloats(bi + j, t * dr + c * di);
            }
        }
    }
    // Half-length 2: the twiddles 1 and w; half-length 1: the twiddle 1.
    const float wc = tw.c[1 + 1];
    const float wt = tw.t[1 + 1];
    constexpr int kBlockSize = kLanes * kLanes;
    for (int b = 0; b < kSpectrumPoints; b += kBlockSize) {
        float* pr = re.data() + b;
        float* pi = im.data() + b;
        Floats r0 = loadFloats(pr), r1 = loadFloats(pr + 4), r2 = loadFloats(pr + 8), r3 = loadFloats(pr + 12);
        Floats i0 = loadFloats(pi), i1 = loadFloats(pi + 4), i2 = loadFloats(pi + 8), i3 = loadFloats(pi + 12);
        transpose(r0, r1, r2, r3);
        transpose(i0, i1, i2, i3);
        // r0..r3: the elements 0..3 of four groups of four.
        const Floats a0r = r0 + r2, a0i = i0 + i2;
        const Floats a2r = r0 - r2, a2i = i0 - i2;
        const Floats a1r = r1 + r3, a1i = i1 + i3;
        const Floats dr = r1 - r3, di = i1 - i3;
        const Floats a3r = wc * dr - wt * di, a3i = wt * dr + wc * di;
        storeFloats(pr, a0r + a1r);
        storeFloats(pi, a0i + a1i);
        storeFloats(pr + 4, a0r - a1r);
        storeFloats(pi + 4, a0i - a1i);
        storeFloats(pr + 8, a2r + a3r);
        storeFloats(pi + 8, a2i + a3i);
        storeFloats(pr + 12, a2r - a3r);
        storeFloats(pi + 12, a2i - a3i);
    }
}

// Where the row r of a column is found after fftUnordered: bin (r + 64) mod
// 128, at its bit-reversed position, turned within its 4 x 4 block.
constexpr std::array<std::uint8_t, kSpectrumPoints> makeRowSources() {
    std::array<std::uint8_t, kSpectrumPoints> t{};
    for (int r = 0; r < kSpectrumPoints; ++r) {
        const int plain = kBitReversed[static_cast<std::size_t>((r + kSpectrumPoints / 2) % kSpectrumPoints)];
        const int turned = (plain & ~15) | ((plain & 3) << 2) | ((plain >> 2) & 3);
        t[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(turned);
    }
    return t;
}
constexpr std::array<std::uint8_t, kSpectrumPoints> kRowSources = makeRowSources();

}  // namespace

void SpectrumAnalyser::finishOutput(SpectrumColumnSink& sink, bool plain) {
    w_ = 0;
    laneLoad_ = 0;
    if (++u_ < kSpectrumPoints) return;
    u_ = 0;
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
        flushLanes(kSpectrumPoints - 1);
        alignas(16) std::array<float, kSpectrumPoints> re;
        alignas(16) std::array<float, kSpectrumPoints> im;
        for (std::size_t i = 0; i < re.size(); ++i) {
            re[i] = static_cast<float>(kInputScale) * frameC_[i];
            im[i] = static_cast<float>(kInputScale) * frameS_[i];
        }
        frameC_ = {};
        frameS_ = {};
        fftUnordered(re, im);
        // The level 60 sqrt(p) / D with p the power of the bin divided by
        // 128 squared: one square root of the unscaled power, times 60 / 128D.
        const Floats scale = Floats{} + static_cast<float>(kLevelScale / (static_cast<double>(kSpectrumPoints) * d_));
        const Floats limit = Floats{} + static_cast<float>(kLevelLimit);
        alignas(16) std::array<float, kSpectrumPoints> level;
        for (std::size_t i = 0; i < level.size(); i += kLanes) {
            const Floats r = loadFloats(re.data() + i);
            const Floats m = loadFloats(im.data() + i);
            Floats p = r * r + m * m;
#ifdef __SSE2__
            p = _mm_sqrt_ps(p);
#else
            for (int l = 0; l < kLanes; ++l) p[l] = std::sqrt(p[l]);
#endif
            const Floats v = p * scale;
            storeFloats(level.data() + i, v < limit ? v : limit);
        }
        for (std::size_t r = 0; r < column.size(); ++r)
            column[r] = static_cast<std::uint8_t>(level[kRowSources[r]]);
        if (delta_ != 0.0) {
            // A range changed within the column: the next one starts in the
            // tables' own frame again.
            delta_ = 0.0;
            makeTurns();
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
    // A range made narrower leaves w beyond the new D: the output ends now.
    if (++w_ >= d_) finishOutput(sink, true);
}

template <class Sample>
void SpectrumAnalyser::run(const Sample* x, std::size_t count, const SpectrumRange& range,
                           SpectrumColumnSink& sink) {
    configure(range);
    std::array<std::int16_t, kBlock + kGroup> shorts;  // filled before it is read
    for (std::size_t at = 0; at < count; at += kBlock) {
        const std::size_t block = std::min(count - at, kBlock);
        const int largest = toShorts(x + at, block, shorts.data());
        std::fill_n(shorts.begin() + static_cast<std::ptrdiff_t>(block), kGroup, std::int16_t{0});
        // An output from its start holds D samples: its lanes cannot overflow.
        const bool wholeFit = (d_ + kGroup - 1) / kGroup * static_cast<long long>(largest) <= kLaneCapacity;
        std::size_t k = 0;
        while (k < block) {
            if (w_ >= d_) {
                // A range narrowed in the middle of an output: one more
                // sample ends it, as in the plain form.
                accumulateBeyondTable(static_cast<int>(x[at + k]) - kOffsetOf<Sample>);
                ++k;
                // That output held w + 1 samples, not D: the frame of the
                // outputs after it slips by the difference.
                flushLanes(u_);
                delta_ += (w_ + 1 - d_) * step_;
                makeTurns();
                finishOutput(sink, false);
                continue;
            }
            if (w_ == 0 && largest >= 0 && wholeFit) {
                // Whole outputs one after another, up to the end of the column.
                const int whole = static_cast<int>(std::min<std::size_t>(
                    (block - k) / static_cast<std::size_t>(d_), static_cast<std::size_t>(kSpectrumPoints - u_)));
                if (whole > 0) {
                    wholeOutputs(shorts.data() + k, whole);
                    k += static_cast<std::size_t>(whole) * static_cast<std::size_t>(d_);
                    u_ += whole - 1;
                    finishOutput(sink, false);
                    continue;
                }
            }
            const int n = static_cast<int>(std::min(block - k, static_cast<std::size_t>(d_ - w_)));
            if (largest >= 0) {
                accumulate(shorts.data() + k, n, largest);
            } else if constexpr (std::is_same_v<Sample, int>) {
                accumulateWide(x + at + k, n);  // only filtered samples can be too large
            }
            k += static_cast<std::size_t>(n);
            w_ += n;
            if (w_ >= d_) finishOutput(sink, false);
        }
    }
    // The oscillator moves on by count steps, less its whole wraps.
    psi_ += static_cast<double>(count) * step_;
    if (psi_ > kOscillatorWrap) psi_ -= kOscillatorWrap * std::floor(psi_ / kOscillatorWrap);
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
    kept_[static_cast<std::size_t>(x_)] = levels;
    x_ = (x_ + 1) % kWaterfallColumns;
    unshown_ = std::min(unshown_ + 1, kWaterfallColumns);
    ++columns_;
}

const platform::Image& Waterfall::image() const {
    for (; unshown_ > 0; --unshown_) {
        const int x = (x_ - unshown_ + kWaterfallColumns) % kWaterfallColumns;
        const WaterfallColumn& levels = kept_[static_cast<std::size_t>(x)];
        for (int r = 0; r < kSpectrumPoints; ++r) {
            const std::uint8_t g = levels[static_cast<std::size_t>(r)];
            image_.setPixel(x, r, {g, g, g});
        }
    }
    return image_;
}

void Waterfall::prepareForDrawing() {
    if (valid_) return;
    for (WaterfallColumn& c : kept_) c.fill(0);
    std::fill(image_.rgb.begin(), image_.rgb.end(), std::uint8_t{0});
    unshown_ = 0;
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
