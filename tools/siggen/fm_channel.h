// A VHF FM voice channel carrying DSC audio: what a receiver's loudspeaker
// output looks like after the audio went through a transmitter, a noisy radio
// path and an ordinary FM receiver.
//
// Transmitter: 6 dB/octave pre-emphasis (time constant 750 us, corner 212 Hz,
// with a second corner at 10 kHz that only keeps the digital filter bounded;
// over 300..3300 Hz it is the usual land-mobile rising characteristic, close
// to phase modulation), normalised to unity gain at 1 kHz, then frequency
// modulation of a complex baseband carrier sampled at 48 kHz.  There is no
// deviation limiter.
//
// Path: complex white Gaussian noise whose power in `noiseBandwidthHz` is the
// carrier power divided by the carrier-to-noise ratio.
//
// Receiver: an IF channel filter passing +-noiseBandwidthHz/2 (linear phase),
// a limiter-discriminator (the phase step between consecutive samples, so the
// amplitude plays no part), de-emphasis (the exact inverse of the
// pre-emphasis) and the 300..3300 Hz audio band-pass the generator's receiver
// noise uses.  Near threshold (CNR around 8..12 dB) the noise now and then
// drives the phasor around the origin: the discriminator then gives a spike
// of one whole turn, the click of an FM receiver.
//
// Output scale: a noiseless tone comes out with the amplitude it went in with,
// so the generator's nominal 0.3 peak stays 0.3 and the 8-bit recording keeps
// its usual quantisation.  The output lags the input by latency() samples.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace selvane::siggen {

class BlockFilter;
class RealBlockFilter;

struct FmChannelOptions {
    // Carrier power over the noise power in `noiseBandwidthHz`.  +infinity
    // leaves the noise out (the channel is then linear).
    double cnrDb = 20.0;
    double noiseBandwidthHz = 16000.0;  // also the width of the IF filter
    // Deviation of a full-scale (peak 1) tone at 1 kHz, after pre-emphasis.
    // 6.7 kHz puts the generator's nominal DSC tones (peak 0.3) at about
    // +-4.1 kHz on 2100 Hz and +-2.6 kHz on 1300 Hz: a phase deviation of about
    // 2 rad, the modulation index DSC transmitters use on VHF, inside the
    // +-5 kHz of a 25 kHz channel.  Full scale over-deviates on purpose.
    double peakDeviationHz = 6700.0;
    bool preEmphasis = true;  // and the matching de-emphasis in the receiver
    std::uint64_t seed = 1;
};

class FmChannel {
  public:
    explicit FmChannel(const FmChannelOptions& options);
    ~FmChannel();
    FmChannel(FmChannel&&) noexcept;
    FmChannel& operator=(FmChannel&&) noexcept;

    // Audio in (48 kHz, full scale 1) -> receiver audio out.  Consecutive
    // calls continue the same stream; how it is cut into calls makes no
    // difference to the samples.  `in` and `out` may be the same buffer.
    void process(const float* in, float* out, std::size_t count);

    // How many samples the output lags the input (filters and their blocks).
    std::size_t latency() const;

    const FmChannelOptions& options() const { return options_; }

  private:
    struct Emphasis {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
        double x1 = 0.0, y1 = 0.0;
        double step(double x) {
            const double y = b0 * x + b1 * x1 - a1 * y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };

    FmChannelOptions options_;
    Emphasis pre_;
    Emphasis de_;
    double phase_ = 0.0;       // of the carrier, radians in [-pi, pi)
    double noiseSigma_ = 0.0;  // per real component
    std::mt19937_64 rng_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    std::unique_ptr<BlockFilter> ifFilter_;
    std::unique_ptr<RealBlockFilter> audioFilter_;
    std::complex<double> last_{1.0, 0.0};  // previous IF sample
    std::vector<std::complex<double>> work_;
    std::vector<double> audio_;
};

}  // namespace selvane::siggen
