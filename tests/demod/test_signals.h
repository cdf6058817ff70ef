#pragma once
// Audio for the demodulator tests: phase-continuous runs of sine tones as
// 8-bit unsigned samples at 48 kHz, 128 + round(A sin(phase)) (FSK, and MSK
// when the shift is half the bit rate), and a port that counts the decoder
// calls.
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/decoder_rings.h"

namespace selvane::demod::test {

inline constexpr double kRate = 48000.0;
inline constexpr double kTwoPi = 6.283185307179586;

struct ToneRun {
    double frequency;  // Hz
    int samples;
};

// The runs one after another without a phase jump, as a FSK transmitter sends.
inline std::vector<std::uint8_t> tones(const std::vector<ToneRun>& runs, double amplitude = 100.0,
                                       double startPhase = 0.0) {
    std::vector<std::uint8_t> out;
    double phase = startPhase;
    for (const ToneRun& run : runs) {
        for (int i = 0; i < run.samples; ++i) {
            out.push_back(
                static_cast<std::uint8_t>(128 + std::lround(amplitude * std::sin(phase))));
            phase = std::fmod(phase + kTwoPi * run.frequency / kRate, kTwoPi);
        }
    }
    return out;
}

inline std::vector<std::uint8_t> tone(double frequency, int samples, double amplitude = 100.0) {
    return tones({{frequency, samples}}, amplitude);
}

// Bits as characters: 'B' sends `high` Hz, 'Y' sends `low` Hz.
inline std::vector<std::uint8_t> fsk(std::string_view bits, double high, double low,
                                     int samplesPerBit, double amplitude = 100.0) {
    std::vector<ToneRun> runs;
    for (char b : bits) runs.push_back({b == 'B' ? high : low, samplesPerBit});
    return tones(runs, amplitude);
}

// Counts the calls out of the demodulators and remembers where the soft-value
// ring stood at each decode call.
class CountingPort : public core::DecoderPort {
  public:
    explicit CountingPort(const core::DecoderRings& rings) : rings_(rings) {}

    void dscDecodeAttempt() override {
        ++dsc;
        writeIndexAtCall.push_back(rings_.ring.writeIndex);
    }
    void navtexCharacter() override {
        ++navtex;
        writeIndexAtCall.push_back(rings_.ring.writeIndex);
    }
    void rtcmDecode100() override { ++rtcm100; }
    void rtcmDecode200() override { ++rtcm200; }
    void spectrumSamples(const int* x, std::size_t count) override {
        spectrum.insert(spectrum.end(), x, x + count);
    }

    int dsc = 0;
    int navtex = 0;
    int rtcm100 = 0;
    int rtcm200 = 0;
    std::vector<int> writeIndexAtCall;
    std::vector<int> spectrum;

  private:
    const core::DecoderRings& rings_;
};

// The k newest values of the ring, oldest first.
inline std::vector<double> newest(const core::SoftBitRing& ring, int k) {
    std::vector<double> out;
    for (int i = core::kSoftRingSize - k; i < core::kSoftRingSize; ++i)
        out.push_back(ring.fromOldest(i));
    return out;
}

inline double mean(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
}

// What a per-sample kernel (process or processReference: sample in, a soft
// decision out when a bit ends) decides on 8-bit audio.
template <class Kernel>
std::vector<double> kernelDecisions(Kernel& k, const std::vector<std::uint8_t>& audio, bool reference) {
    std::vector<double> decisions;
    for (std::uint8_t s : audio) {
        double d = 0.0;
        const int x = static_cast<int>(s) - 128;
        if (reference ? k.processReference(x, d) : k.process(x, d)) decisions.push_back(d);
    }
    return decisions;
}

// Bit errors of the decisions against the sent bits from bit `from` on, at
// the shift of the decisions (up to `slack` past the bits' count) that fits
// best; a positive decision stands for `positiveBit`.
inline int bitErrorsAtBestShift(const std::vector<double>& decisions, const std::vector<std::uint8_t>& bits,
                                std::size_t from, std::size_t slack, std::uint8_t positiveBit) {
    int best = -1;
    for (std::size_t shift = 0; shift + bits.size() <= decisions.size() + slack; ++shift) {
        int errors = 0;
        for (std::size_t i = from; i < bits.size() && i + shift < decisions.size(); ++i)
            errors += (decisions[i + shift] > 0.0 ? positiveBit : 1 - positiveBit) != bits[i];
        if (best < 0 || errors < best) best = errors;
    }
    return best;
}

}  // namespace selvane::demod::test
