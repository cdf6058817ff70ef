#include "demod/hf_fsk_demodulator.h"

#include <algorithm>
#include <cstddef>

namespace selvane::demod {

namespace {
// Bisection targets: 80 % and 20 % of the 512 periods lie above them.
constexpr int kLowerTarget = 410;
constexpr int kUpperTarget = 102;
constexpr double kLowestCentre = 500.0;
constexpr double kHighestCentre = 3000.0;
}  // namespace

HfFskDemodulator::HfFskDemodulator(DemodState& state, core::DecoderRings& rings,
                                   core::DecoderPort& port, const core::Settings& settings)
    : state_(state),
      rings_(rings),
      port_(port),
      settings_(settings),
      tuningEstimate_(settings.Subcarrier) {}

void HfFskDemodulator::resetForStart() {
    heldIndex_ = 0;
    tuningEstimate_ = settings_.Subcarrier;
}

void HfFskDemodulator::process(std::uint8_t byte) {
    process(&byte, 1);
}

void HfFskDemodulator::process(const std::uint8_t* samples, std::size_t count) {
    // Until another modem is attached, its setting has nothing to switch to
    // and the main modem keeps decoding rather than dropping the audio.
    const auto soft = [this] { return settings_.SoftModem != 0 && softModem_ != nullptr; };
    const auto alternate = [this] { return settings_.HFmodem2 != 0 && altModem_ != nullptr; };
    std::size_t i = 0;
    while (i < count) {
        if (soft()) {
            i += softModem_->processWhileOn(samples + i, count - i);
            continue;
        }
        if (alternate()) {
            i += altModem_->processWhileOn(samples + i, count - i);
            continue;
        }
        const std::size_t start = i;
        while (i < count && !soft() && !alternate()) demodulate(samples[i++]);
        if (settings_.ViewState == 2) port_.spectrumBytes(samples + start, i - start);
    }
}

void HfFskDemodulator::demodulate(std::uint8_t byte) {
    // The alternate modem runs its index up to 1799; carry on from there.
    const int n = state_.sampleIndex % kRingLength;
    const int x = static_cast<int>(byte) - 128;
    state_.raw[static_cast<std::size_t>(n)] = x;

    if (x >= 0 && previous_ < 0) {
        // Crossing instant interpolated between the previous and this sample.
        const double e = n - static_cast<double>(x) / (x - previous_);
        if (e < lastCrossing_) lastCrossing_ -= kRingLength;
        const double period = e - lastCrossing_;
        tuningEstimate_ = settings_.Subcarrier;
        if (settings_.AutoTune != 0) {
            periodHistory_[static_cast<std::size_t>(historyIndex_)] = period;
            historyIndex_ = (historyIndex_ + 1) % kPeriodHistorySize;
            tuningEstimate_ = estimateCentre();
        }
        held_ = std::clamp((period - kSampleRate / tuningEstimate_) / 3.0, -kMaxDeviation,
                           kMaxDeviation);
        lastCrossing_ = e;
    }
    previous_ = x;

    heldRing_[static_cast<std::size_t>(heldIndex_)] = held_;
    heldIndex_ = (heldIndex_ + 1) % kHeldRingSize;

    if (heldIndex_ % kSamplesPerValue == 0) {
        double sum = 0.0;
        for (int k = heldIndex_ - kSamplesPerValue; k < heldIndex_; ++k)
            sum += heldRing_[wrapIndex(k, kHeldRingSize)];
        double v = 0.5 * sum;
        if (settings_.HFinv != 0) v = -v;
        rings_.tuningLog[static_cast<std::size_t>(rings_.ring.writeIndex)] = tuningEstimate_;
        rings_.ring.store(v);
        if (rings_.countdownExpired()) {
            if (settings_.HFflag != 0) port_.dscDecodeAttempt();
            if (settings_.NavtexFlag != 0) port_.navtexCharacter();
        }
    }

    state_.sampleIndex = (n + 1) % kRingLength;
}

double HfFskDemodulator::periodExceededBy(int target) const {
    double a = 32.0;
    double step = 16.0;
    do {
        const auto above = std::count_if(periodHistory_.begin(), periodHistory_.end(),
                                         [a](double p) { return p > a; });
        if (above > target) a += step;
        if (above < target) a -= step;
        step /= 2.0;
    } while (step > 0.25);
    return a;
}

double HfFskDemodulator::estimateCentre() const {
    const double shortPeriod = periodExceededBy(kLowerTarget);
    const double longPeriod = periodExceededBy(kUpperTarget);
    const double est = kSampleRate / ((shortPeriod + longPeriod) * 0.5);
    if (est < kLowestCentre || est > kHighestCentre) return settings_.Subcarrier;
    return est;
}

}  // namespace selvane::demod
