#pragma once
// Sine, cosine and arctangent for the per-sample mixers and phase detectors,
// several times cheaper than the C library's and within a few units in the
// last place of it, so that the demodulators built on them give the same
// soft values as with the library functions apart from the last bits.
//
// sinCos: the argument is reduced to the nearest of 1024 points around the
// circle, whose sine and cosine come from a table, and the small remainder
// (at most pi/1024) from short Taylor polynomials; the two are combined by the
// angle-sum formulas. The reduction subtracts 2 pi/1024 in three parts, the
// first two short enough that their multiples are exact, so even an argument
// next to a multiple of pi keeps its tiny sine accurate.
//
// atan2: the ratio of the smaller to the larger magnitude (0 .. 1) is split
// into the nearest of 257 points j/256 and the rest; the arctangent is the
// tabulated Taylor polynomial around that point, then mapped back to its
// octant. One division per call, no branch on the octant.
//
// Both are within 2 units in the last place of the library's functions on
// the arguments they are built for (the tests hold them to it) and hand the
// others (huge, infinite, not a number) to the library, so the results keep
// its meaning everywhere. The tables are made at compile time.
//
// atan2Run: atan2 of n pairs at once, the very same doubles as atan2() gives
// one at a time; with SSE2 two pairs share each operation.
#include <array>
#include <cmath>
#include <iterator>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace selvane::demod::fastmath {

namespace detail {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// Sine and cosine of |a| <= pi/2 by their series in long double, for tables
// made at compile time; the terms fall below the precision long before the
// end of the loop.
constexpr long double sinSeries(long double a) {
    long double term = a;
    long double sum = 0.0L;
    for (int k = 1; k < 40; k += 2) {
        sum += term;
        term *= -a * a / ((k + 1) * (k + 2));
    }
    return sum;
}
constexpr long double cosSeries(long double a) {
    long double term = 1.0L;
    long double sum = 0.0L;
    for (int k = 0; k < 40; k += 2) {
        sum += term;
        term *= -a * a / ((k + 1) * (k + 2));
    }
    return sum;
}

// Arctangent of 0 <= x <= 1 by Euler's series, whose ratio of terms is at
// most 1/2 there.
constexpr long double atanSeries(long double x) {
    const long double y = x * x / (1.0L + x * x);
    long double term = x / (1.0L + x * x);
    long double sum = 0.0L;
    for (int n = 0; n < 120; ++n) {
        sum += term;
        term *= y * (2.0L * n + 2.0L) / (2.0L * n + 3.0L);
    }
    return sum;
}

inline constexpr int kCircleBits = 10;
inline constexpr int kCirclePoints = 1 << kCircleBits;  // table points around the circle

struct SinCosPoint {
    double sin;
    double cos;
};

// sin and cos of 2 pi k / 1024. The first quarter comes from the series and the
// other three from it by symmetry, so the zeros and ones are exact.
constexpr std::array<SinCosPoint, kCirclePoints> makeCircle() {
    std::array<SinCosPoint, kCirclePoints> t{};
    constexpr int quarter = kCirclePoints / 4;
    for (int k = 0; k < kCirclePoints; ++k) {
        const int m = k % quarter;
        const long double a = 2.0L * kPiL * m / kCirclePoints;
        const double s = m == 0 ? 0.0 : static_cast<double>(sinSeries(a));
        const double c = m == 0 ? 1.0 : static_cast<double>(cosSeries(a));
        switch (k / quarter) {
            case 0:
                t[static_cast<std::size_t>(k)] = {s, c};
                break;
            case 1:
                t[static_cast<std::size_t>(k)] = {c, -s};
                break;
            case 2:
                t[static_cast<std::size_t>(k)] = {-s, -c};
                break;
            default:
                t[static_cast<std::size_t>(k)] = {-c, s};
                break;
        }
    }
    return t;
}

inline constexpr std::array<SinCosPoint, kCirclePoints> kCircle = makeCircle();

// pi in three parts: 33 bits, the next 33 bits, the rest. A multiple of the
// first two by a table index stays exact.
inline constexpr double kPi1 = 0x1.921fb544p+1;
inline constexpr double kPi2 = 0x1.0b4611a6p-33;
inline constexpr double kPi3 = 0x1.3198a2e037073p-68;
// 2 pi / 1024 in the same three parts (a power-of-two scaling is exact).
inline constexpr double kStep1 = kPi1 * 2.0 / kCirclePoints;
inline constexpr double kStep2 = kPi2 * 2.0 / kCirclePoints;
inline constexpr double kStep3 = kPi3 * 2.0 / kCirclePoints;
inline constexpr double kPointsPerRadian = kCirclePoints / (2.0 * 3.14159265358979323846);
// Beyond this the three-part reduction is no longer exact enough.
inline constexpr double kSinCosLimit = 16.0;
inline constexpr double kSinCosTiny = 0x1p-27;
// Adding and subtracting 1.5 * 2^52 rounds a double to an integer.
inline constexpr double kRoundingShift = 0x1.8p52;

inline constexpr int kAtanPoints = 256;  // ratio steps of 1/256
inline constexpr int kAtanTerms = 7;     // value and 6 Taylor coefficients

// Taylor coefficients of atan around t = j/256: the value, then
// c_n = (-1)^(n-1) Im(w^n) / n with w = 1 / (t - i), which follows from
// atan'(t) = Im(1 / (t - i)) expanded as a geometric series. c_n is stored
// divided by 256^n, for a polynomial in 256 (t - j/256).
// One row per point, padded to a cache line.
struct alignas(64) AtanRow {
    std::array<double, kAtanTerms> c;
};

constexpr std::array<AtanRow, kAtanPoints + 1> makeAtan() {
    std::array<AtanRow, kAtanPoints + 1> t{};
    for (int j = 0; j <= kAtanPoints; ++j) {
        const long double x = static_cast<long double>(j) / kAtanPoints;
        auto& row = t[static_cast<std::size_t>(j)].c;
        row[0] = static_cast<double>(atanSeries(x));
        const long double norm = 1.0L + x * x;
        const long double wr = x / norm;  // w = (x + i) / (1 + x^2)
        const long double wi = 1.0L / norm;
        long double pr = 1.0L;
        long double pi = 0.0L;
        long double scale = 1.0L;
        for (int n = 1; n < kAtanTerms; ++n) {
            const long double r = pr * wr - pi * wi;
            pi = pr * wi + pi * wr;
            pr = r;
            scale /= kAtanPoints;
            const long double c = pi / n * scale;
            row[static_cast<std::size_t>(n)] = static_cast<double>(n % 2 == 1 ? c : -c);
        }
    }
    return t;
}

inline constexpr std::array<AtanRow, kAtanPoints + 1> kAtan = makeAtan();

// The octant of (x, y), 4 (y negative) + 2 (x negative) + (|y| > |x|),
// maps the arctangent a of the smaller over the larger magnitude to the
// angle: a, pi/2 - a, pi - a, pi/2 + a in the upper half plane, the same
// negated in the lower one. Each offset in two parts, the second the rounding
// error of the first.
inline constexpr double kHalfPiHi = 0x1.921fb54442d18p+0;
inline constexpr double kHalfPiLo = 0x1.1a62633145c07p-54;
inline constexpr double kPiHi = 0x1.921fb54442d18p+1;
inline constexpr double kPiLo = 0x1.1a62633145c07p-53;
struct Octant {
    double hi;
    double lo;
    double sign;
};
inline constexpr Octant kOctants[8] = {
    {0.0, 0.0, 1.0},       {kHalfPiHi, kHalfPiLo, -1.0},
    {kPiHi, kPiLo, -1.0},  {kHalfPiHi, kHalfPiLo, 1.0},
    {-0.0, -0.0, -1.0},    {-kHalfPiHi, -kHalfPiLo, 1.0},
    {-kPiHi, -kPiLo, 1.0}, {-kHalfPiHi, -kHalfPiLo, -1.0},
};

}  // namespace detail

// sin and cos of x; for |x| > 16 the library's.
[[gnu::always_inline]] inline void sinCos(double x, double& s, double& c) {
    using namespace detail;
    const double ax = std::fabs(x);
    if (!(ax <= kSinCosLimit && ax >= kSinCosTiny)) {
        // Below 2^-27 sin x rounds to x and cos x to 1; this also keeps the
        // sign of a negative zero.
        if (ax < kSinCosTiny) {
            s = x;
            c = 1.0;
        } else {
            s = std::sin(x);
            c = std::cos(x);
        }
        return;
    }
    const double k = (x * kPointsPerRadian + kRoundingShift) - kRoundingShift;
    // x - k 2 pi/1024: the first subtraction is exact, the others nearly so.
    const double r = ((x - k * kStep1) - k * kStep2) - k * kStep3;
    const SinCosPoint& p =
        kCircle[static_cast<std::size_t>(static_cast<int>(k) & (kCirclePoints - 1))];
    // |r| <= pi/1024: two terms of each series reach the last bit.
    const double r2 = r * r;
    const double sinR = r + (r * r2) * (-1.0 / 6.0 + r2 * (1.0 / 120.0));
    const double cosRm1 = r2 * (-0.5 + r2 * (1.0 / 24.0));
    // The table value first, the small corrections added to it last.
    s = p.sin + (p.sin * cosRm1 + p.cos * sinR);
    c = p.cos + (p.cos * cosRm1 - p.sin * sinR);
}

// atan2(y, x) with the library's quadrants and signs of zero.
[[gnu::always_inline]] inline double atan2(double y, double x) {
    using namespace detail;
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    // Zero, infinite or not a number in both or either: the library's.
    const double both = ax + ay;
    constexpr double kLargest = 1.7976931348623157e308;
    if (!(both > 0.0 && both <= kLargest)) {
        if (both == 0.0) return std::copysign(std::signbit(x) ? kPiHi : 0.0, y);
        return std::atan2(y, x);
    }

    // Without branches: the octant of a noisy phasor is unpredictable.
    const double larger = ay > ax ? ay : ax;
    const double smaller = ay > ax ? ax : ay;
    const double t = smaller / larger;  // 0 .. 1
    // t = (j + e) / 256 with j the nearest integer and |e| <= 1/2, both exact.
    const double u = t * kAtanPoints;
    const double j = (u + kRoundingShift) - kRoundingShift;
    const double e = u - j;
    const auto& c = kAtan[static_cast<std::size_t>(j)].c;
    const Octant& o = kOctants[(std::signbit(y) ? 4 : 0) + (x < 0.0 ? 2 : 0) + (ay > ax ? 1 : 0)];
    // The Taylor polynomial in e (its coefficients scaled to steps of 1/256),
    // in pairs of terms, which shortens the chain of dependent operations.
    const double e2 = e * e;
    const double e4 = e2 * e2;
    const double p = (c[1] + e * c[2]) + e2 * (c[3] + e * c[4]) + e4 * (c[5] + e * c[6]);
    // The octant's offset and the tabulated value, then the small rest.
    const double offset = o.hi + o.sign * c[0];
    return offset + (o.lo + (o.sign * e) * p);
}

// out[i] = atan2(y[i], x[i]) for i < n: the same operations in the same
// order as atan2(), two pairs to a register where SSE2 is there. A pair
// outside the fast range (zeros, infinities, NaN) goes to atan2() together
// with the pair it shares a register with.
inline void atan2Run(const double* y, const double* x, double* out, int n) {
    int i = 0;
#ifdef __SSE2__
    using namespace detail;
    alignas(16) static constexpr double kConst[][2] = {
        {-0.0, -0.0},
        {1.7976931348623157e308, 1.7976931348623157e308},
        {kAtanPoints, kAtanPoints},
        {kRoundingShift, kRoundingShift},
        {1.0, 1.0},
        {kHalfPiHi, kHalfPiHi},
        {kHalfPiLo, kHalfPiLo},
        {kPiHi, kPiHi},
        {kPiLo, kPiLo},
    };
    // The compiler would otherwise rebuild each constant from a scalar at
    // every use. With the table's address hidden from it, they are read from
    // memory as operands, and nothing is loaded ahead of the loop.
    const double(*table)[2] = kConst;
    __asm__("" : "+r"(table));
    const auto constant = [table](int k) { return _mm_load_pd(table[k]); };
    const __m128d signBit = constant(0);
    const __m128d zero = _mm_setzero_pd();
    const __m128d largest = constant(1);
    const __m128d points = constant(2);
    const __m128d shift = constant(3);
    const __m128d one = constant(4);
    for (; i + 2 <= n; i += 2) {
        const __m128d vy = _mm_loadu_pd(y + i);
        const __m128d vx = _mm_loadu_pd(x + i);
        const __m128d ax = _mm_andnot_pd(signBit, vx);
        const __m128d ay = _mm_andnot_pd(signBit, vy);
        const __m128d both = _mm_add_pd(ax, ay);
        const __m128d fast = _mm_and_pd(_mm_cmpgt_pd(both, zero), _mm_cmple_pd(both, largest));
        if (_mm_movemask_pd(fast) != 3) {
            out[i] = atan2(y[i], x[i]);
            out[i + 1] = atan2(y[i + 1], x[i + 1]);
            continue;
        }
        // ay > ax ? ay : ax and ay > ax ? ax : ay, as the scalar form picks.
        const __m128d swap = _mm_cmpgt_pd(ay, ax);
        const __m128d ratio = _mm_div_pd(_mm_min_pd(ax, ay), _mm_max_pd(ay, ax));
        const __m128d u = _mm_mul_pd(ratio, points);
        const __m128d shifted = _mm_add_pd(u, shift);
        const __m128d j = _mm_sub_pd(shifted, shift);
        const __m128d e = _mm_sub_pd(u, j);
        // The shifted sum holds j in its low mantissa bits.
        const __m128i bits = _mm_castpd_si128(shifted);
        const double* ra = kAtan[static_cast<std::size_t>(_mm_cvtsi128_si32(bits))].c.data();
        const double* rb =
            kAtan[static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(bits, bits)))]
                .c.data();
        const auto coef = [ra, rb](int k) { return _mm_setr_pd(ra[k], rb[k]); };
        // The octant: x < 0 picks pi, |y| > |x| pi/2 (swap wins), and the
        // offset's sign is + unless exactly one of them holds; y's sign then
        // turns all three over.
        const __m128d xNeg = _mm_cmplt_pd(vx, zero);
        const __m128d ySign = _mm_and_pd(vy, signBit);
        const __m128d hi = _mm_xor_pd(
            _mm_or_pd(_mm_and_pd(swap, constant(5)),
                      _mm_andnot_pd(swap, _mm_and_pd(xNeg, constant(7)))),
            ySign);
        const __m128d lo = _mm_xor_pd(
            _mm_or_pd(_mm_and_pd(swap, constant(6)),
                      _mm_andnot_pd(swap, _mm_and_pd(xNeg, constant(8)))),
            ySign);
        const __m128d sign =
            _mm_xor_pd(_mm_xor_pd(one, _mm_and_pd(_mm_xor_pd(xNeg, swap), signBit)), ySign);
        const __m128d e2 = _mm_mul_pd(e, e);
        const __m128d e4 = _mm_mul_pd(e2, e2);
        const __m128d p = _mm_add_pd(
            _mm_add_pd(_mm_add_pd(coef(1), _mm_mul_pd(e, coef(2))),
                       _mm_mul_pd(e2, _mm_add_pd(coef(3), _mm_mul_pd(e, coef(4))))),
            _mm_mul_pd(e4, _mm_add_pd(coef(5), _mm_mul_pd(e, coef(6)))));
        const __m128d offset = _mm_add_pd(hi, _mm_mul_pd(sign, coef(0)));
        _mm_storeu_pd(out + i,
                      _mm_add_pd(offset, _mm_add_pd(lo, _mm_mul_pd(_mm_mul_pd(sign, e), p))));
    }
#endif
    for (; i < n; ++i) out[i] = atan2(y[i], x[i]);
}

}  // namespace selvane::demod::fastmath
