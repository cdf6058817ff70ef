#include "demod/spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

void bitReverse(std::array<double, kSpectrumPoints>& v, int order) {
    const int n = 1 << order;
    for (int i = 0; i < n; ++i) {
        int r = 0;
        for (int bit = 0; bit < order; ++bit)
            if (i & (1 << bit)) r |= 1 << (order - 1 - bit);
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
    segCos_.resize(static_cast<std::size_t>(d_));
    segSin_.resize(static_cast<std::size_t>(d_));
    for (int k = 0; k < d_; ++k) {
        segCos_[static_cast<std::size_t>(k)] = std::cos(k * step_);
        segSin_[static_cast<std::size_t>(k)] = std::sin(k * step_);
    }
}

void SpectrumAnalyser::finishOutput(SpectrumColumnSink& sink) {
    w_ = 0;
    if (++u_ < kSpectrumPoints) return;
    u_ = 0;
    std::array<double, kSpectrumPoints> a{};
    std::array<double, kSpectrumPoints> b{};
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = kInputScale * s_[i];
        b[i] = kInputScale * c_[i];
    }
    Fft128(a, b, kSpectrumOrder, kSpectrumPoints, kSpectrumPoints, true);
    WaterfallColumn column{};
    for (int r = 0; r < kSpectrumPoints; ++r) {
        const auto k = static_cast<std::size_t>((r + kSpectrumPoints / 2) % kSpectrumPoints);
        column[static_cast<std::size_t>(r)] =
            static_cast<std::uint8_t>(levelOf(a[k] * a[k] + b[k] * b[k], d_));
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
    if (++w_ >= d_) finishOutput(sink);
}

void SpectrumAnalyser::process(const int* x, std::size_t count, const SpectrumRange& range,
                               SpectrumColumnSink& sink) {
    configure(range);
    std::size_t i = 0;
    while (i < count) {
        // One segment: the samples up to the end of the current output.
        const std::size_t len =
            std::min(count - i, static_cast<std::size_t>(std::max(1, d_ - w_)));
        double sc = 0.0;
        double ss = 0.0;
        for (std::size_t k = 0; k < len; ++k) {
            sc += x[i + k] * segCos_[k];
            ss += x[i + k] * segSin_[k];
        }
        // cos(psi + k step) = cos psi cos(k step) - sin psi sin(k step), and
        // sin(psi + k step) = sin psi cos(k step) + cos psi sin(k step).
        double sp = 0.0;
        double cp = 0.0;
        fastmath::sinCos(psi_, sp, cp);
        const double cAdd = cp * sc - sp * ss;
        const double sAdd = sp * sc + cp * ss;
        const auto u = static_cast<std::size_t>(u_);
        if (w_ > 0) {
            c_[u] += cAdd;
            s_[u] += sAdd;
        } else {
            c_[u] = cAdd;
            s_[u] = sAdd;
        }
        psi_ += static_cast<double>(len) * step_;
        // A step of many turns (a range far above the audio) wraps at once.
        if (psi_ > kManyTurns) psi_ = std::fmod(psi_, kOscillatorWrap);
        while (psi_ > kOscillatorWrap) psi_ -= kOscillatorWrap;
        i += len;
        w_ += static_cast<int>(len);
        if (w_ >= d_) finishOutput(sink);
    }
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

}  // namespace selvane::demod
