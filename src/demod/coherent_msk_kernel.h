#pragma once
// The kernel of the coherent DGPS receiver: MSK at 100 or 200 bit/s around a
// centre frequency, turned into one soft decision per bit.
//
//   audio 48 kHz --down converter--> 4800 Hz --x e^-j(rest + offset + phase)-->
//        half-sine matched filters over two bits --> symbols --> bits
//
// MSK seen from its carrier is offset QPSK with half-sine pulses two bits
// long: z(t) = sum_k s_k j^k p(t - kT), s_k = +-1, p(t) = cos(pi t / 2T)
// for |t| < T, and the bit sent in bit k (the signal above the centre for
// +1) is s_k s_(k-1). Each pulse is matched where it lies: the later half
// of pulse k is the cosine over bit k, the earlier half the sine over bit
// k-1, so one cosine and one sine sum per bit make every symbol, and
//   y_k = Re( (-j)^k (cosine sum of bit k + sine sum of bit k-1) ).
// A decision is y_k y_(k-1) over the mean level squared: a clean bit gives
// about +-kValueScale whatever the audio level.
//
// Carrier: a Costas loop on the symbols (the error is Im y_k against the
// sign of Re y_k) turns the oscillator's phase and frequency; it settles with
// the carrier on either of its two points, and both give the same bits.
// Beside it a frequency loop on the squared signal, whose two lines at
// +-R/2 both carry the doubled carrier phase (each bit sends one of them),
// takes up errors beyond the Costas loop's reach (the turn from bit to bit
// is unambiguous within a quarter of the bit rate); it is weighted by how coherent
// those turns are, so noise alone hardly moves it and the frequency found
// holds between transmissions; it moves slowly while the Costas loop holds
// the carrier, and rests for the first bits of a transmission (below). Together they follow up to kTrackLimit.
//
// Bit instants: the same two sums against the derivative of the pulse give
// each symbol's slope; against the symbol's sign it says which way the
// pulse would grow, and the clock moves a share of it each bit.
//
// A transmission is taken up from the 30 bits or so of carrier before its
// first frame: when the symbols' magnitude rises well above its floor, the
// clock and the Costas loop run faster for some 48 bits, and a new rise
// starts those 48 bits again.
//
// process() is the form the receiver runs: running sums, the down
// converter's accumulators, table sine and cosine. processReference() is the
// straightforward form, every sum added afresh from the samples and library
// sine and cosine; the two agree to rounding.
#include <array>
#include <complex>
#include <cstddef>

#include "demod/down_converter.h"

namespace selvane::demod {

class CoherentMskKernel {
  public:
    static constexpr double kDecimatedRate = DownConverter::kOutputRate;  // 4800 Hz
    static constexpr double kValueScale = 100.0;  // decision of a clean bit
    static constexpr double kTrackLimit = 20.0;   // largest followed frequency error, Hz

    // bitRate 100 or 200 (anything else is taken as 100).
    explicit CoherentMskKernel(double bitRate = 100.0, double centre = 1700.0);

    // Centre frequency in Hz; a change takes effect at the next sample.
    void setCentre(double centre);
    double centre() const { return centre_; }
    int samplesPerBit() const { return samplesPerBit_; }
    // Frequency error followed so far (Hz, the signal above the centre).
    double trackedOffset() const { return run_.offset; }
    // Back to the state of construction, keeping the centre.
    void reset();

    // One sample (byte - 128). True when a bit is decided here; `decision`
    // then holds its soft value.
    bool process(int x, double& decision) {
        std::complex<double> r;
        return down_.process(x, r) && decimated<false>(r, decision);
    }
    bool processReference(int x, double& decision);

  private:
    static constexpr int kRing = 128;  // decimated history, more than two bits at 100 bit/s
    // Everything a reset clears.
    struct Run {
        long decimatedIndex = 0;
        std::array<std::complex<double>, kRing> baseband{};  // after the oscillator
        std::array<double, kRing> position{};                // bit clock at each sample
        long bitStart = 0;      // decimated index of the first sample of this bit

        // Matched filters of the bit under way and the sine half of the last.
        std::complex<double> cosineSum = 0.0;
        std::complex<double> sineSum = 0.0;
        std::complex<double> previousSine = 0.0;
        std::complex<double> previousCosine = 0.0;
        int quarter = 0;  // k mod 4
        double previousSymbol = 0.0;
        double level = 0.0;  // mean magnitude of the symbols

        // Taking up a transmission.
        double presence = 0.0;  // magnitude of the symbols over some four bits
        double floor = 0.0;     // and its floor
        long bits = 0;          // decided since the reset
        int acquiring = 0;      // bits of faster loops still to run
        bool armed = true;

        // Carrier.
        double phase = 0.0;   // radians, within -pi .. pi
        double offset = 0.0;  // Hz
        std::complex<double> lineSum = 0.0;       // of the bit under way
        std::complex<double> previousLine = 0.0;  // of the bit before
        std::complex<double> turn = 0.0;
        double turnMagnitude = 0.0;
        double lock = 0.0;  // mean of (|Re| - |Im|) of the symbols over the level

        // Bit instants.
        double bitPhase = 0.0;  // bits since the start of this bit
        double rate = 0.0;      // bits per decimated sample
    };

    template <bool Reference>
    bool decimated(std::complex<double> r, double& decision);
    bool bitEnd(double& decision);
    static std::size_t at(long i) { return static_cast<std::size_t>(i & (kRing - 1)); }

    int samplesPerBit_ = 48;
    double centre_ = -1.0;
    double rest_ = 0.0;  // centre less the down converter's frequency, Hz
    DownConverter down_;
    Run run_;
};

}  // namespace selvane::demod
