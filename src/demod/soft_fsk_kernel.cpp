#include "demod/soft_fsk_kernel.h"

#include <algorithm>
#include <cmath>

#include "demod/fast_math.h"

namespace selvane::demod {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// Running mean of the two filters' magnitudes at the instants (per bit).
constexpr double kLevelSmoothing = 1.0 / 32.0;
// Bit clock: the eye phasor is averaged over about 32 bits; each instant
// moves the clock by this share of the timing error it shows, and the rate
// by this share of the error per bit.
constexpr double kEyeSmoothing = 1.0 / (32.0 * SoftFskKernel::kSamplesPerBit);
constexpr double kTimingGain = 0.05;
// An eye phasor this share of the mean squared decision counts fully.
constexpr double kEyeTrust = 0.05;
constexpr double kRateGain = 0.0003;
// Frequency loop: the turn is averaged over about eight bits; a full
// coherent turn of pi/2 moves the oscillators by kFrequencyGain Hz per bit.
constexpr double kTurnSmoothing = 1.0 / 8.0;
constexpr double kFrequencyGain = 1.5;
constexpr double kFrequencyLeak = 1.0 / 2000.0;

}  // namespace

SoftFskKernel::SoftFskKernel(double centre) {
    setCentre(std::isfinite(centre) ? centre : 1700.0);
}

void SoftFskKernel::setCentre(double centre) {
    if (!std::isfinite(centre) || centre == centre_) return;
    centre_ = centre;
    down_.tune(centre);
    updateSteps();
}

void SoftFskKernel::updateSteps() {
    const double rest = centre_ - down_.mixFrequency() + run_.offset;
    run_.tones[0].step = kTwoPi * (rest - kToneOffset) / kDecimatedRate;
    run_.tones[1].step = kTwoPi * (rest + kToneOffset) / kDecimatedRate;
}

void SoftFskKernel::reset() {
    run_ = Run{};
    down_.reset();
    updateSteps();
}

bool SoftFskKernel::processReference(int x, double& decision) {
    std::complex<double> r;
    return down_.processReference(x, r) && decimated<true>(r, decision);
}

template <bool Reference>
bool SoftFskKernel::decimated(std::complex<double> r, double& decision) {
    Run& s = run_;
    const long m = s.decimatedIndex++;
    for (Tone& t : s.tones) {
        double sine = 0.0;
        double cosine = 0.0;
        if constexpr (Reference) {
            sine = std::sin(t.phase);
            cosine = std::cos(t.phase);
        } else {
            fastmath::sinCos(t.phase, sine, cosine);
        }
        const std::complex<double> u = r * std::complex<double>(cosine, -sine);
        t.phase += t.step;
        if (t.phase > kPi) t.phase -= kTwoPi;
        if (t.phase < -kPi) t.phase += kTwoPi;
        t.baseband[at(m)] = u;
        // The running sum starts again from the samples once per ring
        // cycle, in the order of the straightforward form.
        if (Reference || at(m) == 0) {
            std::complex<double> sum = 0.0;
            for (int i = 0; i < kHalfBit; ++i) sum += t.baseband[at(m - i)];
            t.halfSum = sum;
        } else {
            t.halfSum = t.halfSum + u - t.baseband[at(m - kHalfBit)];
        }
        t.halfSums[at(m)] = t.halfSum;
    }
    // The decision this sample would give, and the eye it adds to.
    const auto magnitude = [](std::complex<double> z) { return std::sqrt(std::norm(z)); };
    const double low = magnitude(s.tones[0].halfSums[at(m)] + s.tones[0].halfSums[at(m - kHalfBit)]);
    const double high =
        magnitude(s.tones[1].halfSums[at(m)] + s.tones[1].halfSums[at(m - kHalfBit)]);
    const double d = low - high;
    double sine = 0.0;
    double cosine = 0.0;
    if constexpr (Reference) {
        sine = std::sin(kTwoPi * s.bitPhase);
        cosine = std::cos(kTwoPi * s.bitPhase);
    } else {
        fastmath::sinCos(kTwoPi * s.bitPhase, sine, cosine);
    }
    // Only the part of d^2 that changes within a bit says where the bits
    // are: the mean is taken off, else a run of equal bits would pull the
    // clock round with it.
    s.eyeMean += kEyeSmoothing * (d * d - s.eyeMean);
    s.eye += kEyeSmoothing * ((d * d - s.eyeMean) * std::complex<double>(cosine, -sine) - s.eye);
    s.bitPhase += s.rate;
    if (s.bitPhase < 1.0) return false;
    s.bitPhase -= 1.0;
    return bitInstant(low, high, decision);
}

template bool SoftFskKernel::decimated<true>(std::complex<double>, double&);
template bool SoftFskKernel::decimated<false>(std::complex<double>, double&);

bool SoftFskKernel::bitInstant(double low, double high, double& decision) {
    Run& s = run_;
    const long m = s.decimatedIndex - 1;
    const auto magnitude = [](std::complex<double> z) { return std::sqrt(std::norm(z)); };
    std::complex<double> turn = 0.0;
    for (const Tone& t : s.tones)
        turn += t.halfSums[at(m)] * std::conj(t.halfSums[at(m - kHalfBit)]);

    const double sum = low + high;
    s.level = s.level == 0.0 ? sum : s.level + kLevelSmoothing * (sum - s.level);
    decision = s.level > 0.0 ? kValueScale * (low - high) / s.level : 0.0;

    // The eye's peak lies `late` bits before the instants: move them on, the
    // less the fewer changes of tone there were to show it.
    const double eye = std::abs(s.eye);
    const double trust = s.eyeMean > 0.0 ? std::min(1.0, eye / (kEyeTrust * s.eyeMean)) : 0.0;
    const double late = eye > 0.0 ? trust * std::arg(s.eye) / kTwoPi : 0.0;
    s.bitPhase += kTimingGain * late;
    s.rate += kRateGain * late / kSamplesPerBit;
    s.rate = std::clamp(s.rate, (1.0 - kRateLimit) / kSamplesPerBit,
                        (1.0 + kRateLimit) / kSamplesPerBit);

    s.turn += kTurnSmoothing * (turn - s.turn);
    s.turnMagnitude += kTurnSmoothing * (magnitude(turn) - s.turnMagnitude);
    if (s.turnMagnitude > 0.0) s.offset += kFrequencyGain * s.turn.imag() / s.turnMagnitude;
    s.offset -= kFrequencyLeak * s.offset;
    s.offset = std::clamp(s.offset, -kTrackLimit, kTrackLimit);
    updateSteps();
    return true;
}

}  // namespace selvane::demod
