/*
 * Provides the generator's signal blocks: a radix-2 FFT with precomputed twiddles, two
 * overlap-save FIR filters built on it, a phase-continuous FSK burst that is evaluated as a
 * function of time, and Gaussian noise that is either added straight or shaped by a fixed
 * band-pass. The filters and the shaped noise keep running state: taps-1 samples of history plus a
 * buffer of finished outputs. That buffer is read one sample per call step and rebuilt by a
 * transform, multiply and inverse transform once enough new input has collected.
 */
#include "siggen/dsp.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace selvane::siggen {

// Radix-2 transform with its twiddles computed once.  Products are written out
// by hand: std::complex multiplication takes a slow path for infinities.
FftPlan::FftPlan(std::size_t n) : n_(n), twiddle_(n / 2) {
    // n & (n-1) clears the lowest set bit, so it is zero only when exactly one bit is set: 8 & 7 =
    // 0, while 12 & 11 = 8. Zero is rejected separately because it would pass that test.
    if (n == 0 || (n & (n - 1)) != 0) throw std::invalid_argument("FFT size not a power of two");
    // Only n/2 twiddles are kept because every stage reads index k*step with k < len/2, which is
    // below n/2.
    for (std::size_t k = 0; k < n / 2; ++k)
        twiddle_[k] = std::polar(1.0, -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n));
}

// Iterative decimation in time: a bit-reversal permutation, then log2(n) stages of in-place
// butterflies. The inverse reuses the same table by conjugating each twiddle.
void FftPlan::run(std::complex<double>* a, bool inverse) const {
    for (std::size_t i = 1, j = 0; i < n_; ++i) {
        std::size_t bit = n_ >> 1;
        // Adds one to j in bit-reversed order by clearing ones from the top and then setting the
        // first zero. For n = 8 this gives i=1→j=4, i=2→j=2, i=3→j=6.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // The i < j test makes each pair swap only once; swapping again would undo it.
        if (i < j) std::swap(a[i], a[j]);
    }
    const double sign = inverse ? -1.0 : 1.0;
    for (std::size_t len = 2; len <= n_; len <<= 1) {
        const std::size_t half = len / 2;
        // A stage of length len needs exp(-2πik/len), which is twiddle_[k*n/len]. For n = 8 and
        // len = 4, step is 2 and k=1 reads twiddle_[2] = exp(-iπ/2).
        const std::size_t step = n_ / len;
        for (std::size_t i = 0; i < n_; i += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const double wr = twiddle_[k * step].real();
                const double wi = sign * twiddle_[k * step].imag();
                const std::complex<double> u = a[i + k];
                const std::complex<double> x = a[i + k + half];
                const std::complex<double> v(x.real() * wr - x.imag() * wi,
                                             x.real() * wi + x.imag() * wr);
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
        }
    }
    if (inverse) {
        // Dividing by n makes a forward run followed by an inverse run return the input.
        const double scale = 1.0 / static_cast<double>(n_);
        for (std::size_t i = 0; i < n_; ++i) a[i] *= scale;
    }
}

namespace {
// buf *= response, written out on plain doubles (complex<double> is laid out
// as two).
void multiplyTransforms(std::vector<std::complex<double>>& buf,
                        const std::vector<std::complex<double>>& response) {
    auto* b = reinterpret_cast<double*>(buf.data());
    const auto* h = reinterpret_cast<const double*>(response.data());
    // Even indices hold real parts and odd ones imaginary parts. response must hold at least
    // buf.size() elements.
    for (std::size_t i = 0; i < 2 * buf.size(); i += 2) {
        const double xr = b[i];
        const double xi = b[i + 1];
        b[i] = xr * h[i] - xi * h[i + 1];
        b[i + 1] = xr * h[i + 1] + xi * h[i];
    }
}
}  // namespace

BlockFilter::BlockFilter(const std::vector<double>& taps, std::size_t fftSize)
    : plan_(fftSize), taps_(taps.size()), block_(0) {
    // Rejecting taps ≥ fftSize keeps block_ at 2 or more. For example, 127 taps in a 1024-point
    // transform give a block_ of 898.
    if (taps.empty() || taps.size() >= fftSize)
        throw std::invalid_argument("filter longer than its transform");
    block_ = fftSize - (taps_ - 1);
    response_.assign(fftSize, {0.0, 0.0});
    for (std::size_t i = 0; i < taps_; ++i) response_[i] = taps[i];
    // The taps are zero-padded to fftSize and transformed once; every block reuses the result.
    plan_.run(response_.data(), false);
    input_.assign(fftSize, {0.0, 0.0});
    // History starts as taps-1 zeros. ready_ starts as block_ zeros, and those zeros are the
    // output handed out while the first block fills, which is where latency() comes from.
    filled_ = taps_ - 1;
    buf_.resize(fftSize);
    ready_.assign(block_, {0.0, 0.0});
}

void BlockFilter::runBlock() {
    // The transform runs in place, so it works on a copy; input_ must keep its tail as history.
    std::copy(input_.begin(), input_.end(), buf_.begin());
    plan_.run(buf_.data(), false);
    multiplyTransforms(buf_, response_);
    plan_.run(buf_.data(), true);
    // The first taps-1 outputs of the circular convolution are wrapped.
    ready_.assign(buf_.begin() + static_cast<std::ptrdiff_t>(taps_ - 1), buf_.end());
    readyPos_ = 0;
    // The last taps-1 inputs become the head of the next window.
    std::copy(input_.end() - static_cast<std::ptrdiff_t>(taps_ - 1), input_.end(), input_.begin());
    filled_ = taps_ - 1;
}

void BlockFilter::process(const std::complex<double>* in, std::complex<double>* out,
                          std::size_t count) {
    // Every input sample is taken before the output of the same index is
    // handed out, so `in` and `out` may overlap exactly.
    for (std::size_t i = 0; i < count; ++i) {
        // ready_ holds exactly block_ outputs and each block takes exactly block_ new inputs.
        // readyPos_ therefore reaches the end just as input_ fills, and runBlock resets it before
        // the next read.
        input_[filled_++] = in[i];
        out[i] = ready_[readyPos_++];
        if (filled_ == input_.size()) runBlock();
    }
}

void fft(std::vector<std::complex<double>>& a, bool inverse) {
    // Builds a fresh plan on every call, so the twiddles are recomputed each time.
    if (a.empty() || (a.size() & (a.size() - 1)) != 0)
        throw std::invalid_argument("FFT size not a power of two");
    FftPlan(a.size()).run(a.data(), inverse);
}

FskSignal::FskSignal(std::vector<std::uint8_t> bits, const FskParams& params)
    : bits_(std::move(bits)), params_(params) {
    if (params_.baud <= 0.0) throw std::invalid_argument("baud rate must be positive");
    // The level is converted from dB to a voltage ratio: -6 dB gives about 0.501 × amplitude.
    peakY_ = params_.amplitude * std::pow(10.0, params_.levelYdB / 20.0);
    startPhase_.reserve(bits_.size() + 1);
    double cycles = 0.0;
    for (std::uint8_t b : bits_) {
        startPhase_.push_back(cycles);
        // An element lasts 1/baud seconds and so advances tone/baud cycles. A B element at 1200
        // baud adds 2100/1200 = 1.75 cycles, so the next element starts at phase 0.75 after the
        // floor.
        cycles += (b ? params_.toneY : params_.toneB) / params_.baud;
        // Keeping only the fractional part stops the sum from growing with the burst length and
        // losing precision.
        cycles -= std::floor(cycles);
    }
    startPhase_.push_back(cycles);
}

double FskSignal::at(double t) const {
    if (t < 0.0) return 0.0;
    const double pos = t * params_.baud;
    const auto k = static_cast<std::size_t>(pos);
    if (k >= bits_.size()) return 0.0;
    const double inBit = t - static_cast<double>(k) / params_.baud;
    const double tone = bits_[k] ? params_.toneY : params_.toneB;
    // Offset and drift act on the whole burst: integrate f0 + d*t from 0.
    const double extra = params_.offsetHz * t + 0.5 * params_.driftHzPerSecond * t * t;
    double cycles = startPhase_[k] + tone * inBit + extra;
    cycles -= std::floor(cycles);
    // B elements use amplitude and Y elements use peakY_, so only the amplitude steps between
    // them.
    return (bits_[k] ? peakY_ : params_.amplitude) * std::sin(2.0 * kPi * cycles);
}

void FskSignal::addTo(float* out, std::size_t count, std::int64_t first,
                      double startSeconds) const {
    const double startSample = startSeconds * kSampleRate;
    const double endSample = startSample + duration() * kSampleRate;
    // Timeline sample n falls at time n/fs, so the first sample inside the burst is
    // ceil(startSample). A start of 480.5 samples gives lo = 481 at t = 0.5/48000 s.
    auto lo = static_cast<std::int64_t>(std::ceil(startSample));
    auto hi = static_cast<std::int64_t>(std::ceil(endSample));  // exclusive
    lo = std::max(lo, first);
    // After clipping to the requested window, lo ≥ hi simply adds nothing.
    hi = std::min(hi, first + static_cast<std::int64_t>(count));
    for (std::int64_t n = lo; n < hi; ++n) {
        const double t = (static_cast<double>(n) - startSample) / kSampleRate;
        out[n - first] += static_cast<float>(at(t));
    }
}

RealBlockFilter::RealBlockFilter(const std::vector<double>& taps, std::size_t fftSize)
    : plan_(fftSize), taps_(taps.size()), block_(0) {
    if (taps.empty() || taps.size() >= fftSize)
        throw std::invalid_argument("filter longer than its transform");
    block_ = fftSize - (taps_ - 1);
    response_.assign(fftSize, {0.0, 0.0});
    for (std::size_t i = 0; i < taps_; ++i) response_[i] = taps[i];
    plan_.run(response_.data(), false);
    // taps-1 history plus two blocks: with 2047 taps in 8192 points that is 2046 + 2 × 6146 =
    // 14338 samples.
    input_.assign(taps_ - 1 + 2 * block_, 0.0);
    filled_ = taps_ - 1;
    buf_.resize(fftSize);
    ready_.assign(2 * block_, 0.0);
}

void RealBlockFilter::runBlocks() {
    const std::size_t n = plan_.size();
    // The second window starts block_ samples later and ends exactly at input_.size(). Its first
    // taps-1 samples are the first window's tail, which serves as its history.
    for (std::size_t i = 0; i < n; ++i) buf_[i] = {input_[i], input_[block_ + i]};
    plan_.run(buf_.data(), false);
    // The taps are real and the filter is linear, so the real and imaginary parts are filtered
    // independently and separate again after the inverse.
    multiplyTransforms(buf_, response_);
    plan_.run(buf_.data(), true);
    const std::size_t skip = taps_ - 1;
    for (std::size_t i = 0; i < block_; ++i) {
        ready_[i] = buf_[skip + i].real();
        ready_[block_ + i] = buf_[skip + i].imag();
    }
    readyPos_ = 0;
    // The second window's tail becomes the history for the next pair of blocks.
    std::copy(input_.end() - static_cast<std::ptrdiff_t>(skip), input_.end(), input_.begin());
    filled_ = skip;
}

void RealBlockFilter::process(const double* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        input_[filled_++] = in[i];
        out[i] = ready_[readyPos_++];
        // ready_ holds 2*block_ outputs, matching the 2*block_ new inputs each runBlocks consumes.
        if (filled_ == input_.size()) runBlocks();
    }
}

namespace {
constexpr std::size_t kTaps = 2047;
constexpr std::size_t kFftSize = 8192;
// 8192 - 2046 = 6146 new samples per window.
constexpr std::size_t kBlock = kFftSize - (kTaps - 1);
}  // namespace

std::vector<double> receiverBandpassTaps() {
    // Windowed-sinc band-pass.  The Blackman window makes the transition about
    // 5.5 * fs / taps = 130 Hz wide, so edges at 235 and 3365 Hz leave the band
    // 300..3300 Hz flat and the stop band below -70 dB.
    const double f1 = 235.0 / kSampleRate;
    const double f2 = 3365.0 / kSampleRate;
    // kTaps is odd, so mid = 1023 is an integer and m is exactly 0 at the centre tap.
    const double mid = static_cast<double>(kTaps - 1) / 2.0;
    std::vector<double> h(kTaps);
    for (std::size_t i = 0; i < kTaps; ++i) {
        const double m = static_cast<double>(i) - mid;
        auto lowpass = [m](double f) {
            // Impulse response of an ideal low-pass at f cycles per sample; the limit at m = 0 is
            // 2f. Subtracting two of them gives the band-pass.
            return m == 0.0 ? 2.0 * f : std::sin(2.0 * kPi * f * m) / (kPi * m);
        };
        const double x = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(kTaps - 1);
        // Blackman window; at x = 0 and x = 2π it is 0.42 - 0.5 + 0.08 = 0.
        const double w = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
        h[i] = w * (lowpass(f2) - lowpass(f1));
    }
    return h;
}

NoiseSource::NoiseSource(NoiseShape shape, double powerIn3kHz, std::uint64_t seed)
    : shape_(shape), rng_(seed) {
    if (powerIn3kHz < 0.0) throw std::invalid_argument("noise power must not be negative");
    // White samples of variance s^2 spread their power evenly over 0..fs/2,
    // so a 3 kHz slice of it holds s^2 * 3000 / 24000.
    sigma_ = std::sqrt(powerIn3kHz * (kSampleRate / 2.0) / 3000.0);
    // Only the receiver shape needs filter state. White noise is drawn directly in addTo.
    if (shape_ == NoiseShape::Receiver) {
        const std::vector<double> h = receiverBandpassTaps();
        response_.assign(kFftSize, {0.0, 0.0});
        for (std::size_t i = 0; i < h.size(); ++i) response_[i] = h[i];
        fft(response_);
        history_.assign(kTaps - 1, 0.0);
        // Start with a full history so the first samples are already shaped.
        for (auto& v : history_) v = sigma_ * gauss_(rng_);
    }
}

void NoiseSource::refill() {
    // Two consecutive blocks travel together as the real and imaginary parts
    // of one transform; the filter is real, so they come out apart again.
    static const FftPlan plan(kFftSize);
    std::vector<std::complex<double>>& buf = work_;
    buf.resize(kFftSize);
    std::vector<double> second(kFftSize);
    for (std::size_t i = 0; i < kTaps - 1; ++i) buf[i] = history_[i];
    // The first window is history followed by kBlock fresh samples.
    for (std::size_t i = kTaps - 1; i < kFftSize; ++i) buf[i] = sigma_ * gauss_(rng_);
    // The second window's history is the first window's last taps-1 samples.
    for (std::size_t i = 0; i < kTaps - 1; ++i) second[i] = buf[kBlock + i].real();
    for (std::size_t i = kTaps - 1; i < kFftSize; ++i) second[i] = sigma_ * gauss_(rng_);
    // The second window's tail is kept for the next refill.
    for (std::size_t i = 0; i < kTaps - 1; ++i) history_[i] = second[kBlock + i];
    for (std::size_t i = 0; i < kFftSize; ++i) buf[i] = {buf[i].real(), second[i]};
    plan.run(buf.data(), false);
    for (std::size_t i = 0; i < kFftSize; ++i) {
        const auto x = buf[i];
        const auto h = response_[i];
        buf[i] = {x.real() * h.real() - x.imag() * h.imag(),
                  x.real() * h.imag() + x.imag() * h.real()};
    }
    plan.run(buf.data(), true);
    // Circular convolution: the first taps-1 outputs are wrapped, the rest exact.
    ready_.resize(2 * kBlock);
    // The first block comes first, then the second, so the stream stays in time order.
    for (std::size_t i = 0; i < kBlock; ++i) {
        ready_[i] = buf[kTaps - 1 + i].real();
        ready_[kBlock + i] = buf[kTaps - 1 + i].imag();
    }
    readyPos_ = 0;
}

void NoiseSource::addTo(float* out, std::size_t count) {
    if (shape_ == NoiseShape::None) return;
    if (shape_ == NoiseShape::White) {
        for (std::size_t i = 0; i < count; ++i) out[i] += static_cast<float>(sigma_ * gauss_(rng_));
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // ready_ starts empty, so the first call refills at once.
        if (readyPos_ >= ready_.size()) refill();
        out[i] += static_cast<float>(ready_[readyPos_++]);
    }
}

}  // namespace selvane::siggen
