#include "demod/coherent_msk_kernel.h"

#include <algorithm>
#include <cmath>

#include "demod/fast_math.h"

namespace selvane::demod {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = kPi / 2.0;

// Running mean of the symbols' magnitude (per bit).
constexpr double kLevelSmoothing = 1.0 / 16.0;
// Costas loop, per bit: a second-order loop of bandwidth 0.03 of the bit
// rate, damping 0.707; its error is the sine of the phase error.
constexpr double kPhaseGain = 0.077;       // radians per unit of error
constexpr double kPhaseRateGain = 0.0031;  // radians per bit per unit of error
// Frequency loop: the turn of the squared signal's line from bit to bit is
// averaged over about 32 bits; each bit takes a share of the error it
// shows, weighted by the cube of how coherent the turns are, so that noise
// alone hardly moves it and the frequency found holds between
// transmissions. The share is small while the Costas loop holds the
// carrier: a larger one lets weak noise walk the carrier off it in the
// middle of a frame. While it does not (the symbols' real parts no longer
// clearly above their imaginary parts, which the neighbouring pulses keep at
// about 2/pi of them when it does), the larger share takes up a new
// station's offset within a transmission or two.
constexpr double kTurnSmoothing = 1.0 / 32.0;
constexpr double kFrequencyGain = 0.03;
constexpr double kUnlockedFrequencyGain = 0.1;
constexpr double kLockSmoothing = 1.0 / 16.0;
constexpr double kLockThreshold = 0.1;  // mean (|Re| - |Im|) / level
// It rests for the first bits of a transmission: the carrier before the
// first frame (alternating bits) turns the average by up to a hertz before
// the Costas loop has settled, enough to hold the phase off for the first
// words. After a reset it rests for the first kAcquisitionBits bits, while
// the filters fill and the average of the turns starts afresh.
constexpr int kFrequencyRest = 24;
// Bit clock: each bit moves it by this share of the timing error the slope
// of its symbol shows.
constexpr double kTimingGain = 0.05;
// Taking up a transmission: the symbols' magnitude, averaged over some four
// bits, against its floor (which follows it down at once and up by 1/64 a
// bit). When it rises this far above the floor a transmission has begun,
// and for the next bits the clock moves three times and the Costas loop
// twice as fast; it rearms once the magnitude is back near the floor.
constexpr double kPresenceSmoothing = 1.0 / 4.0;
constexpr double kFloorRise = 1.0 / 64.0;
constexpr double kPresenceRatio = 1.8;
constexpr double kRearmRatio = 1.2;
constexpr int kAcquisitionBits = 48;
constexpr double kAcquisitionTiming = 3.0;
constexpr double kAcquisitionCarrier = 2.0;

}  // namespace

CoherentMskKernel::CoherentMskKernel(double bitRate, double centre) {
    samplesPerBit_ = bitRate == 200.0 ? 24 : 48;
    setCentre(std::isfinite(centre) ? centre : 1700.0);
    reset();
}

void CoherentMskKernel::setCentre(double centre) {
    if (!std::isfinite(centre) || centre == centre_) return;
    centre_ = centre;
    down_.tune(centre);
    rest_ = centre_ - down_.mixFrequency();
}

void CoherentMskKernel::reset() {
    run_ = Run{};
    run_.rate = 1.0 / samplesPerBit_;
    // Nothing is known yet: the loops start fast, as for a transmission.
    run_.acquiring = kAcquisitionBits;
    run_.armed = false;
    down_.reset();
}

bool CoherentMskKernel::processReference(int x, double& decision) {
    std::complex<double> r;
    return down_.processReference(x, r) && decimated<true>(r, decision);
}

template <bool Reference>
bool CoherentMskKernel::decimated(std::complex<double> r, double& decision) {
    Run& s = run_;
    const long m = s.decimatedIndex++;
    double sine = 0.0;
    double cosine = 0.0;
    if constexpr (Reference) {
        sine = std::sin(s.phase);
        cosine = std::cos(s.phase);
    } else {
        fastmath::sinCos(s.phase, sine, cosine);
    }
    const std::complex<double> u = r * std::complex<double>(cosine, -sine);
    s.phase += kTwoPi * (rest_ + s.offset) / kDecimatedRate;
    if (s.phase > kPi) s.phase -= kTwoPi;
    if (s.phase < -kPi) s.phase += kTwoPi;
    s.baseband[at(m)] = u;
    const double p = s.bitPhase;
    s.position[at(m)] = p;

    // The pulse halves at this sample.
    if constexpr (!Reference) {
        double pulseSine = 0.0;
        double pulseCosine = 0.0;
        fastmath::sinCos(kHalfPi * p, pulseSine, pulseCosine);
        s.cosineSum += u * pulseCosine;
        s.sineSum += u * pulseSine;
        // cos(pi p), the two lines of the squared signal at once.
        s.lineSum += u * u * (pulseCosine * pulseCosine - pulseSine * pulseSine);
    }

    s.bitPhase += s.rate;
    if (s.bitPhase < 1.0) return false;
    s.bitPhase -= 1.0;
    if constexpr (Reference) {
        std::complex<double> c = 0.0;
        std::complex<double> sn = 0.0;
        std::complex<double> line = 0.0;
        for (long i = s.bitStart; i <= m; ++i) {
            const double q = kHalfPi * s.position[at(i)];
            const std::complex<double> v = s.baseband[at(i)];
            c += v * std::cos(q);
            sn += v * std::sin(q);
            line += v * v * std::cos(2.0 * q);
        }
        s.cosineSum = c;
        s.sineSum = sn;
        s.lineSum = line;
    }
    s.bitStart = m + 1;
    return bitEnd(decision);
}

template bool CoherentMskKernel::decimated<true>(std::complex<double>, double&);
template bool CoherentMskKernel::decimated<false>(std::complex<double>, double&);

bool CoherentMskKernel::bitEnd(double& decision) {
    Run& s = run_;
    const double bitRate = kDecimatedRate / samplesPerBit_;

    // Symbol k, turned back by j^k.
    const auto turnBack = [q = s.quarter](std::complex<double> z) -> std::complex<double> {
        switch (q) {
            case 1:
                return {z.imag(), -z.real()};
            case 2:
                return -z;
            case 3:
                return {-z.imag(), z.real()};
            default:
                return z;
        }
    };
    const std::complex<double> symbol = turnBack(s.cosineSum + s.previousSine);
    const double slope = turnBack(s.previousCosine - s.sineSum).real();
    s.quarter = (s.quarter + 1) & 3;
    s.previousSine = s.sineSum;
    s.previousCosine = s.cosineSum;
    s.cosineSum = 0.0;
    s.sineSum = 0.0;

    const double y = symbol.real();
    const double magnitude = std::abs(symbol);
    s.level = s.level == 0.0 ? magnitude : s.level + kLevelSmoothing * (magnitude - s.level);

    // A transmission beginning speeds the loops up for a while.
    s.presence += kPresenceSmoothing * (magnitude - s.presence);
    // For the first bits the floor is the magnitude itself: the filters are
    // still filling, and a floor taken from them would be so low that it
    // could not rise to the noise before a transmission came.
    s.floor =
        s.bits < kAcquisitionBits ? s.presence : std::min(s.floor * (1.0 + kFloorRise), s.presence);
    ++s.bits;
    // A rise restarts the window even while one runs: noise just before a
    // transmission must not use up the faster loops it needs.
    if (s.armed && s.presence > kPresenceRatio * s.floor) {
        s.acquiring = kAcquisitionBits;
        s.armed = false;
    } else if (s.acquiring > 0) {
        --s.acquiring;
    }
    if (s.presence < kRearmRatio * s.floor) s.armed = true;
    const double timingBoost = s.acquiring > 0 ? kAcquisitionTiming : 1.0;
    const double carrierBoost = s.acquiring > 0 ? kAcquisitionCarrier : 1.0;
    decision = s.level > 0.0 ? kValueScale * y * s.previousSymbol / (s.level * s.level) : 0.0;
    s.previousSymbol = y;

    // Carrier phase and frequency.
    if (s.level > 0.0) {
        s.lock += kLockSmoothing * ((std::fabs(y) - std::fabs(symbol.imag())) / s.level - s.lock);
        const double error =
            std::clamp(symbol.imag() * (y < 0.0 ? -1.0 : 1.0) / s.level, -1.0, 1.0);
        s.phase += carrierBoost * kPhaseGain * error;
        s.offset += carrierBoost * kPhaseRateGain * error * bitRate / kTwoPi;
    }
    // The squared signal is e^(j 2 phase) x e^(+-j pi t / T), one of the two
    // lines each bit as the data has it, both with the doubled carrier
    // phase; against cos(pi t / T) each bit sums to that phase whatever the
    // data, and from one bit to the next it turns by 4 pi x error x T.
    const std::complex<double> line = (s.quarter & 1) != 0 ? s.lineSum : -s.lineSum;
    s.lineSum = 0.0;
    const std::complex<double> turn = line * std::conj(s.previousLine);
    s.previousLine = line;
    // After a reset the average starts afresh halfway through the filters'
    // first bits: what they gave while filling, or a click in the first
    // samples, would otherwise outweigh the noise for a hundred bits and
    // read as a coherent turn, walking the frequency off before any
    // transmission has come.
    if (s.bits == kFrequencyRest) {
        s.turn = 0.0;
        s.turnMagnitude = 0.0;
    }
    s.turn += kTurnSmoothing * (turn - s.turn);
    s.turnMagnitude += kTurnSmoothing * (std::abs(turn) - s.turnMagnitude);
    if (s.turnMagnitude > 0.0) {
        const double coherence = std::abs(s.turn) / s.turnMagnitude;
        const double shown = (s.turn.imag() / s.turnMagnitude) * bitRate / (2.0 * kTwoPi);  // Hz
        const double gain = s.lock < kLockThreshold ? kUnlockedFrequencyGain : kFrequencyGain;
        if (s.acquiring <= kAcquisitionBits - kFrequencyRest && s.bits > kAcquisitionBits)
            s.offset += gain * coherence * coherence * coherence * shown;
    }
    s.offset = std::clamp(s.offset, -kTrackLimit, kTrackLimit);

    // Bit clock: the symbol's slope (the same sums against the derivative
    // of the pulse) against its sign says which way the pulse would grow.
    if (s.level > 0.0) {
        const double late = std::clamp((y < 0.0 ? -slope : slope) / s.level, -1.0, 1.0);
        s.bitPhase += timingBoost * kTimingGain * late;
    }
    return true;
}

}  // namespace selvane::demod
