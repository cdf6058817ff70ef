#pragma once
// The kernel of the soft-decision MF/HF modem: 100 Bd FSK with 170 Hz shift
// around a centre frequency, turned into one soft decision per bit.
//
//   audio 48 kHz --down converter--> 4800 Hz
//        --x e^-j(tone + offset)--> one-bit sums of each tone (48 samples)
//        --> |low| - |high| at the bit instants
//
// The centre is mixed down in two steps: by the nearest multiple of 50 Hz
// (down_converter.h), then by the rest together with each tone's offset
// (-+85 Hz) and the tracked frequency error at the decimated rate. Each tone
// has a non-coherent matched filter: the sum of its baseband samples over one
// bit, kept as two half-bit sums. At each bit instant the decision is the
// difference of the two filters' magnitudes over their running mean, so a
// clean bit gives about +-75 whatever the audio level; positive when the
// lower tone is the stronger.
//
// Bit instants: the squared decision, computed at every decimated sample,
// peaks once per bit where the one-bit sums line up with the bits. Its part
// that changes within a bit, taken against the phase of the bit clock and
// averaged over some 32 bits, is a phasor pointing from the instants to that
// peak; a second-order loop turns the clock toward it (the less, the fewer
// changes of tone showed it), and so follows a bit rate off by up to 1 %.
// Unlike an error formed at the instants alone it points the right way from
// any timing, so a signal is taken up within about a hundred bits.
//
// Frequency: the later half-bit sum of each tone against the earlier one
// turns by 2 pi x error x 5 ms; the turn of both tones, weighted by their
// energy and averaged over a few bits, steers the tone oscillators, within
// +-75 Hz. The average is complex, so noise without a signal hardly moves
// it, and a slow leak brings it back toward the centre.
//
// process() is the form the modem runs: running half-bit sums, the down
// converter's accumulators, table sine and cosine. processReference() is the
// straightforward form it was derived from, every sum added up afresh and
// library sine and cosine; the two agree to rounding.
#include <array>
#include <complex>
#include <cstddef>

#include "demod/down_converter.h"

namespace selvane::demod {

class SoftFskKernel {
  public:
    static constexpr double kDecimatedRate = DownConverter::kOutputRate;  // 4800 Hz
    static constexpr int kSamplesPerBit = 48;                           // decimated, 100 Bd
    static constexpr int kHalfBit = kSamplesPerBit / 2;
    static constexpr double kToneOffset = 85.0;   // each tone from the centre, Hz
    static constexpr double kTrackLimit = 75.0;   // largest tracked frequency error, Hz
    static constexpr double kValueScale = 100.0;  // decision of a bit at the mean level
    static constexpr double kRateLimit = 0.01;    // bit period within 1 % of nominal

    explicit SoftFskKernel(double centre = 1700.0);

    // Centre frequency in Hz; a change takes effect at the next sample.
    void setCentre(double centre);
    double centre() const { return centre_; }
    // Frequency error followed so far (Hz, the signal above the centre).
    double trackedOffset() const { return run_.offset; }
    // Bit period followed so far, in decimated samples (48 nominal).
    double bitPeriod() const { return 1.0 / run_.rate; }
    // Back to the state of construction, keeping the centre.
    void reset();

    // One sample (byte - 128). True when a bit ends here; `decision` then
    // holds its soft value.
    bool process(int x, double& decision) {
        std::complex<double> r;
        return down_.process(x, r) && decimated<false>(r, decision);
    }
    bool processReference(int x, double& decision);

  private:
    static constexpr int kRing = 64;  // decimated history, more than two bits
    struct Tone {
        double phase = 0.0;  // radians, within -pi .. pi
        double step = 0.0;   // radians per decimated sample
        std::array<std::complex<double>, kRing> baseband{};  // the tone at 0 Hz
        std::array<std::complex<double>, kRing> halfSums{};  // over kHalfBit, ending at each
        std::complex<double> halfSum = 0.0;                  // the newest, kept running
    };
    // Everything a reset clears.
    struct Run {
        std::array<Tone, 2> tones{};  // lower, higher
        long decimatedIndex = 0;

        // Bit instants and the decision level.
        double bitPhase = 0.0;                 // bits since the latest instant
        double rate = 1.0 / kSamplesPerBit;    // bits per decimated sample
        std::complex<double> eye = 0.0;        // where the decisions are largest
        double eyeMean = 0.0;                  // mean squared decision
        double level = 0.0;

        // Frequency tracking.
        double offset = 0.0;
        std::complex<double> turn = 0.0;
        double turnMagnitude = 0.0;
    };

    template <bool Reference>
    bool decimated(std::complex<double> r, double& decision);
    bool bitInstant(double low, double high, double& decision);
    void updateSteps();
    static std::size_t at(long i) { return static_cast<std::size_t>(i & (kRing - 1)); }

    double centre_ = -1.0;
    DownConverter down_;
    Run run_;
};

}  // namespace selvane::demod
