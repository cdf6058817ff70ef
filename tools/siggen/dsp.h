// Signal pieces of the generator: a radix-2 FFT, a continuous-phase FSK
// modulator and a Gaussian noise source shaped like a receiver's audio.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace selvane::siggen {

inline constexpr double kSampleRate = 48000.0;
inline constexpr double kPi = 3.14159265358979323846;

// In-place complex FFT; the size must be a power of two.  `inverse` uses the
// positive exponent and divides by the size.
void fft(std::vector<std::complex<double>>& data, bool inverse = false);

// The same transform with its twiddles computed once, for repeated use.
class FftPlan {
  public:
    explicit FftPlan(std::size_t n);
    std::size_t size() const { return n_; }
    void run(std::complex<double>* data, bool inverse) const;

  private:
    std::size_t n_;
    std::vector<std::complex<double>> twiddle_;
};

// A streaming FIR filter with real taps on complex samples, by overlap-save.
// Output comes out in whole blocks; to give one output for every input at any
// call size it starts with one block of zeros, so the output lags the input
// by latency() = block length + the filter's own delay (taps-1)/2 for
// symmetric taps.
class BlockFilter {
  public:
    BlockFilter(const std::vector<double>& taps, std::size_t fftSize);

    void process(const std::complex<double>* in, std::complex<double>* out, std::size_t count);
    std::size_t blockLength() const { return block_; }
    std::size_t latency() const { return block_ + (taps_ - 1) / 2; }

  private:
    void runBlock();

    FftPlan plan_;
    std::size_t taps_;
    std::size_t block_;
    std::vector<std::complex<double>> response_;  // FFT of the taps
    std::vector<std::complex<double>> input_;     // taps-1 old samples, then new ones
    std::size_t filled_;                          // valid samples in input_
    std::vector<std::complex<double>> buf_;
    std::vector<std::complex<double>> ready_;  // outputs not yet handed out
    std::size_t readyPos_ = 0;
};

struct FskParams {
    double baud = 1200.0;
    double toneB = 2100.0;          // frequency of a 0 (B) element
    double toneY = 1300.0;          // frequency of a 1 (Y) element
    double amplitude = 0.3;         // peak of a B element, full scale = 1
    double levelYdB = 0.0;          // level of a Y element relative to a B element
    double offsetHz = 0.0;          // added to both tones
    double driftHzPerSecond = 0.0;  // further offset growing from the first element
};

// A burst of FSK whose phase runs on without a jump across element
// boundaries (when the two tones differ in level only the amplitude steps).  The signal is a
// function of time, so any stretch of it can be produced on its own: the phase at the start of
// every element is kept.
class FskSignal {
  public:
    FskSignal(std::vector<std::uint8_t> bits, const FskParams& params);

    double duration() const { return static_cast<double>(bits_.size()) / params_.baud; }
    const FskParams& params() const { return params_; }
    std::size_t bitCount() const { return bits_.size(); }

    // Value at `t` seconds after the first element begins; 0 outside the burst.
    double at(double t) const;

    // Adds samples n = first .. first+count-1 of a timeline in which the burst
    // begins at `startSeconds` (any fraction of a sample).
    void addTo(float* out, std::size_t count, std::int64_t first, double startSeconds) const;

  private:
    std::vector<std::uint8_t> bits_;
    FskParams params_;
    std::vector<double> startPhase_;  // cycles (fractional part) at each element start
    double peakY_ = 0.0;              // amplitude of a Y element
};

// The same for real samples: two consecutive blocks travel together as the
// real and imaginary parts of one transform, so it costs half as much per
// sample and the output lags by two blocks plus the filter's own delay.
class RealBlockFilter {
  public:
    RealBlockFilter(const std::vector<double>& taps, std::size_t fftSize);

    void process(const double* in, double* out, std::size_t count);
    std::size_t latency() const { return 2 * block_ + (taps_ - 1) / 2; }

  private:
    void runBlocks();

    FftPlan plan_;
    std::size_t taps_;
    std::size_t block_;
    std::vector<std::complex<double>> response_;
    std::vector<double> input_;  // taps-1 old samples, then two blocks of new ones
    std::size_t filled_;
    std::vector<std::complex<double>> buf_;
    std::vector<double> ready_;
    std::size_t readyPos_ = 0;
};

enum class NoiseShape {
    None,
    Receiver,  // white between 300 and 3300 Hz, as an SSB receiver delivers it
    White,     // white up to half the sample rate
};

// Gaussian noise whose power in a 3 kHz band is `powerIn3kHz` (for the
// receiver shape that is all of it).  Consecutive fill() calls continue the
// same stream; the same seed gives the same samples.
class NoiseSource {
  public:
    NoiseSource(NoiseShape shape, double powerIn3kHz, std::uint64_t seed);

    void addTo(float* out, std::size_t count);

  private:
    void refill();

    NoiseShape shape_;
    double sigma_;  // of the white samples before shaping
    std::mt19937_64 rng_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    // Overlap-save state for the band-pass.
    std::vector<std::complex<double>> response_;  // FFT of the filter
    std::vector<double> history_;                 // last taps-1 white samples
    std::vector<double> ready_;                   // filtered samples not yet used
    std::vector<std::complex<double>> work_;
    std::size_t readyPos_ = 0;
};

// Taps of the band-pass that shapes receiver noise (odd length, linear phase,
// unity gain from 300 to 3300 Hz).
std::vector<double> receiverBandpassTaps();

}  // namespace selvane::siggen
