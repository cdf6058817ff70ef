#include "siggen/fm_channel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "siggen/dsp.h"

namespace selvane::siggen {

namespace {

constexpr double kPreEmphasisSeconds = 750e-6;  // lower corner, 212 Hz
constexpr double kUpperCornerHz = 10000.0;
constexpr std::size_t kIfTaps = 127;
constexpr std::size_t kIfFftSize = 1024;
constexpr std::size_t kAudioFftSize = 8192;
constexpr std::size_t kChunk = 4096;

// Linear-phase low-pass for the complex IF: windowed sinc with its -6 dB
// point at `cutoffHz` (Blackman window, transition about 2 kHz wide), unity
// gain at 0 Hz.  Its noise bandwidth is very nearly 2 * cutoffHz.
std::vector<double> ifTaps(double cutoffHz) {
    const double f = cutoffHz / kSampleRate;
    const double mid = static_cast<double>(kIfTaps - 1) / 2.0;
    std::vector<double> h(kIfTaps);
    double sum = 0.0;
    for (std::size_t i = 0; i < kIfTaps; ++i) {
        const double m = static_cast<double>(i) - mid;
        const double sinc = m == 0.0 ? 2.0 * f : std::sin(2.0 * kPi * f * m) / (kPi * m);
        const double x = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(kIfTaps - 1);
        const double w = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
        h[i] = w * sinc;
        sum += h[i];
    }
    for (double& v : h) v /= sum;
    return h;
}

}  // namespace

FmChannel::FmChannel(const FmChannelOptions& options) : options_(options), rng_(options.seed) {
    if (!(options_.noiseBandwidthHz > 0.0 && options_.noiseBandwidthHz <= 0.8 * kSampleRate))
        throw std::invalid_argument("FM noise bandwidth must be in (0, 38400] Hz");
    if (!(options_.peakDeviationHz > 0.0 && options_.peakDeviationHz < kSampleRate / 2.0))
        throw std::invalid_argument("FM peak deviation must be in (0, 24000) Hz");
    if (std::isnan(options_.cnrDb)) throw std::invalid_argument("carrier-to-noise ratio is NaN");

    if (options_.preEmphasis) {
        // Bilinear transform of (1 + s*t1) / (1 + s*t2): a zero at 212 Hz and a
        // pole at 10 kHz; the de-emphasis is the same with t1 and t2 swapped.
        const double k = 2.0 * kSampleRate;
        const double t1 = kPreEmphasisSeconds;
        const double t2 = 1.0 / (2.0 * kPi * kUpperCornerHz);
        auto design = [k](double zero, double pole) {
            Emphasis e;
            e.b0 = (1.0 + zero * k) / (1.0 + pole * k);
            e.b1 = (1.0 - zero * k) / (1.0 + pole * k);
            e.a1 = (1.0 - pole * k) / (1.0 + pole * k);
            return e;
        };
        pre_ = design(t1, t2);
        de_ = design(t2, t1);
        // Unity gain at 1 kHz for the pre-emphasis, its inverse for the
        // de-emphasis, so the pair stays exactly flat.
        const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * 1000.0 / kSampleRate);
        const double gain = std::abs((pre_.b0 + pre_.b1 * z1) / (1.0 + pre_.a1 * z1));
        pre_.b0 /= gain;
        pre_.b1 /= gain;
        de_.b0 *= gain;
        de_.b1 *= gain;
    }

    // Carrier power is 1.  White complex noise of total variance v spreads it
    // evenly over the sample rate, so the stated bandwidth holds v * B / fs.
    if (std::isfinite(options_.cnrDb)) {
        const double inBand = std::pow(10.0, -options_.cnrDb / 10.0);
        const double total = inBand * kSampleRate / options_.noiseBandwidthHz;
        noiseSigma_ = std::sqrt(total / 2.0);
    }

    ifFilter_ = std::make_unique<BlockFilter>(ifTaps(options_.noiseBandwidthHz / 2.0), kIfFftSize);
    audioFilter_ = std::make_unique<RealBlockFilter>(receiverBandpassTaps(), kAudioFftSize);
    work_.resize(kChunk);
    audio_.resize(kChunk);
}

FmChannel::~FmChannel() = default;
FmChannel::FmChannel(FmChannel&&) noexcept = default;
FmChannel& FmChannel::operator=(FmChannel&&) noexcept = default;

std::size_t FmChannel::latency() const {
    return ifFilter_->latency() + audioFilter_->latency();
}

void FmChannel::process(const float* in, float* out, std::size_t count) {
    const double radiansPerUnit = 2.0 * kPi * options_.peakDeviationHz / kSampleRate;
    const double unitsPerRadian = 1.0 / radiansPerUnit;
    const bool noisy = noiseSigma_ > 0.0;
    while (count > 0) {
        const std::size_t n = std::min(count, kChunk);
        // Transmitter and path.
        for (std::size_t i = 0; i < n; ++i) {
            const double m = pre_.step(static_cast<double>(in[i]));
            phase_ += radiansPerUnit * m;
            phase_ -= 2.0 * kPi * std::floor((phase_ + kPi) / (2.0 * kPi));
            std::complex<double> s(std::cos(phase_), std::sin(phase_));
            if (noisy) {
                const double re = noiseSigma_ * gauss_(rng_);
                const double im = noiseSigma_ * gauss_(rng_);
                s += std::complex<double>(re, im);
            }
            work_[i] = s;
        }
        // Receiver: IF filter, limiter-discriminator, de-emphasis, audio band.
        ifFilter_->process(work_.data(), work_.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::complex<double> x = work_[i];
            const std::complex<double> d(x.real() * last_.real() + x.imag() * last_.imag(),
                                         x.imag() * last_.real() - x.real() * last_.imag());
            last_ = x;
            const double step = std::atan2(d.imag(), d.real());
            audio_[i] = de_.step(step * unitsPerRadian);
        }
        audioFilter_->process(audio_.data(), audio_.data(), n);
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(audio_[i]);
        in += n;
        out += n;
        count -= n;
    }
}

}  // namespace selvane::siggen
