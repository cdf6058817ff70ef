#pragma once
// The first step of the matched-filter demodulators: 48 kHz audio mixed down
// by a multiple of 50 Hz near the centre frequency and decimated by ten to
// complex samples at 4800 Hz. The mixer comes from a table of 960 entries
// (20 ms hold whole cycles of every multiple of 50 Hz); the decimator is a
// triangle of 19 samples (two boxcars of ten), which keeps what folds back
// onto the band of a 100 or 200 Bd signal some 30 dB or more down. What is
// left of the centre (at most 25 Hz) is for the next step to take out.
//
// process() keeps the triangle in two accumulators; processReference() is
// the straightforward form, the weighted sum of the last 19 mixed samples.
#include <array>
#include <complex>

namespace selvane::demod {

class DownConverter {
  public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kDecimation = 10;
    static constexpr double kOutputRate = kSampleRate / kDecimation;  // 4800 Hz
    static constexpr double kGrid = 50.0;                             // Hz
    static constexpr int kTable = 960;

    explicit DownConverter(double centre = 1700.0) { tune(centre); }

    // Mixes at the multiple of 50 Hz nearest `centre` from the next sample.
    void tune(double centre);
    double mixFrequency() const { return mixFrequency_; }
    // Back to the first sample of a block, the table kept.
    void reset() { run_ = Run{}; }

    // One sample (byte - 128). True when it completes an output sample.
    bool process(int x, std::complex<double>& out) {
        Run& s = run_;
        const auto k = static_cast<std::size_t>(s.mixIndex);
        const std::complex<double> y(x * cos_[k], -x * sin_[k]);
        s.mixIndex = s.mixIndex + 1 == kTable ? 0 : s.mixIndex + 1;
        // Weights 1..10 back from the newest, then 9..1 into the block
        // before: 10 x block sum - ramp + previous ramp.
        s.blockSum += y;
        s.ramp += static_cast<double>(s.blockPosition) * y;
        if (++s.blockPosition < kDecimation) return false;
        out = (static_cast<double>(kDecimation) * s.blockSum - s.ramp + s.previousRamp) * kGain;
        s.previousRamp = s.ramp;
        s.blockSum = 0.0;
        s.ramp = 0.0;
        s.blockPosition = 0;
        return true;
    }
    bool processReference(int x, std::complex<double>& out);

  private:
    static constexpr double kGain = 0.01;  // the triangle's sum of weights
    struct Run {
        int mixIndex = 0;
        std::complex<double> blockSum = 0.0;
        std::complex<double> ramp = 0.0;
        std::complex<double> previousRamp = 0.0;
        int blockPosition = 0;
        std::array<std::complex<double>, 2 * kDecimation> mixed{};
        int mixedIndex = 0;
    };

    double mixFrequency_ = -1.0;
    std::array<double, kTable> cos_{};
    std::array<double, kTable> sin_{};
    Run run_;
};

}  // namespace selvane::demod
