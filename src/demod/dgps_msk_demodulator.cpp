#include "demod/dgps_msk_demodulator.h"

#include <algorithm>
#include <cstddef>

#include "core/reference_kernels.h"

namespace selvane::demod {

namespace {
// DgpsBaud: 0 the 100 bit/s path, 1 the 200 bit/s path, 2 both.
bool runs100(int baud) { return baud == 0 || baud == 2; }
bool runs200(int baud) { return baud == 1 || baud == 2; }
}  // namespace

std::string_view rateLabel(int dgpsBaud) {
    switch (dgpsBaud) {
        case 0:
            return "100bps";
        case 1:
            return "200bps";
        case 2:
            return "auto";
        default:
            return "";
    }
}

void DgpsMskDemodulator::process(std::uint8_t byte) {
    process(&byte, 1);
}

void DgpsMskDemodulator::process(const std::uint8_t* samples, std::size_t count) {
    if (settings_.DgpsSoftReceiver != 0) {
        const std::size_t taken = processCoherent(samples, count);
        samples += taken;
        count -= taken;
        if (count == 0) return;
    }
    if (core::referenceKernels()) {
        for (std::size_t i = 0; i < count; ++i) processReference(samples[i]);
        return;
    }
    const PhaseRings rings100{state_.inPhase, state_.quadrature, state_.phase, state_.phaseDiff};
    const PhaseRings rings200{inPhase200_, quadrature200_, phase200_, phaseDiff200_};

    // Both paths' state and the settings in locals for the block (see
    // VhfFskDemodulator::process): written back before and read again after
    // every call out, which is the only place where anything else runs.
    PhaseSums sums100{};
    PhaseSums sums200{};
    double phase100 = 0.0;
    double phase200 = 0.0;
    int n = 0;
    int j = 0;
    const auto load = [&] {
        sums100 = state_.sums;
        sums200 = sums200_;
        phase100 = state_.mixerPhase;
        phase200 = mixerPhase200_;
        n = state_.sampleIndex % kSampleRingSize;
        j = index200_;
    };
    const auto save = [&] {
        state_.sums = sums100;
        sums200_ = sums200;
        state_.mixerPhase = phase100;
        mixerPhase200_ = phase200;
        state_.sampleIndex = n;
        index200_ = j;
    };
    int baud = 0;
    double step = 0.0;
    bool spectrum = false;
    const auto readSettings = [&] {
        baud = settings_.DgpsBaud;
        step = PhaseDifferentiator::phaseStep(settings_.Subcarrier);
        spectrum = settings_.ViewState == 2;
    };
    load();
    readSettings();

    for (std::size_t i = 0; i < count;) {
        // One run: the samples up to the next value of either path. The rate
        // and the step hold for the whole run: they change only in a call
        // out, and the straightforward form too reads them once per sample,
        // before the 100 bit/s decoder runs.
        const bool run100 = runs100(baud);
        const bool run200 = runs200(baud);
        std::size_t longest = Path100::kLongestRun;
        if (run100) longest = std::min(longest, static_cast<std::size_t>(Path100::runLength(n)));
        if (run200) longest = std::min(longest, static_cast<std::size_t>(Path200::runLength(j)));
        const int m = static_cast<int>(std::min(longest, count - i));

        int x[Path100::kLongestRun];
        for (int k = 0; k < m; ++k) {
            x[k] = static_cast<int>(samples[i + static_cast<std::size_t>(k)]) - 128;
            // Both raw rings get every sample, also for a path that is switched off.
            state_.raw[static_cast<std::size_t>(n + (run100 ? k : 0))] = x[k];
            raw200_[static_cast<std::size_t>(j + (run200 ? k : 0))] = x[k];
        }
        i += static_cast<std::size_t>(m);

        if (spectrum) port_.spectrumSamples(x, static_cast<std::size_t>(m));
        const double runStep = step;

        // Started together, the two oscillators advance in step by the same
        // doubles, so one sine and cosine serve both.
        double sinBuf[Path100::kLongestRun];
        double cosBuf[Path100::kLongestRun];
        bool shared = run100 && run200 && phase100 == phase200;

        if (run100) {
            Path100::mix(sinBuf, cosBuf, m, phase100, runStep);
            const auto v = Path100::processRun(rings100, sums100, n, x, sinBuf, cosBuf, m);
            n = n + m == kSampleRingSize ? 0 : n + m;
            if (v) {
                rings_.ring.store(*v);
                if (rings_.countdownExpired()) {
                    save();
                    port_.rtcmDecode100();
                    load();
                    readSettings();
                    shared = false;  // take nothing for granted after a call out
                }
            }
        }

        if (run200) {
            if (shared) {
                phase200 = phase100;
            } else {
                Path200::mix(sinBuf, cosBuf, m, phase200, runStep);
            }
            const auto v = Path200::processRun(rings200, sums200, j, x, sinBuf, cosBuf, m);
            j = j + m == kRing200Size ? 0 : j + m;
            if (v) {
                rings_.ring200.store(*v);
                if (rings_.countdownExpired()) {
                    save();
                    port_.rtcmDecode200();
                    load();
                    readSettings();
                }
            }
        }
    }
    save();
}

bool DgpsMskDemodulator::storeBit(core::SoftBitRing& ring, double decision, bool rate200) {
    bool called = false;
    for (int q = 0; q < kValuesPerBit; ++q) {
        ring.store(q == 1 || q == 2 ? 0.5 * decision : 0.0);
        if (rings_.countdownExpired()) {
            if (rate200) {
                port_.rtcmDecode200();
            } else {
                port_.rtcmDecode100();
            }
            called = true;
        }
    }
    return called;
}

std::size_t DgpsMskDemodulator::processCoherent(const std::uint8_t* samples, std::size_t count) {
    const bool reference = core::referenceKernels();
    bool run100 = false;
    bool run200 = false;
    // Settings are read once per block and again after every call out, the
    // only place where anything else runs.
    const auto readSettings = [&] {
        run100 = runs100(settings_.DgpsBaud);
        run200 = runs200(settings_.DgpsBaud);
        coherent100_.setCentre(settings_.Subcarrier);
        coherent200_.setCentre(settings_.Subcarrier);
    };
    readSettings();
    const bool spectrum = settings_.ViewState == 2;
    int n = state_.sampleIndex % kSampleRingSize;
    std::size_t i = 0;
    while (i < count) {
        const int x = static_cast<int>(samples[i++]) - 128;
        // Both raw rings get every sample, as with the other paths.
        state_.raw[static_cast<std::size_t>(n)] = x;
        raw200_[static_cast<std::size_t>(index200_)] = x;
        n = n + 1 == kSampleRingSize ? 0 : n + 1;
        index200_ = index200_ + 1 == kRing200Size ? 0 : index200_ + 1;
        bool called = false;
        double d = 0.0;
        if (run100 && (reference ? coherent100_.processReference(x, d) : coherent100_.process(x, d))) {
            state_.sampleIndex = n;
            called = storeBit(rings_.ring, d, false);
        }
        if (run200 && (reference ? coherent200_.processReference(x, d) : coherent200_.process(x, d))) {
            state_.sampleIndex = n;
            called = storeBit(rings_.ring200, d, true) || called;
        }
        if (!called) continue;
        if (settings_.DgpsSoftReceiver == 0) break;
        readSettings();
        n = state_.sampleIndex % kSampleRingSize;
    }
    state_.sampleIndex = n;
    if (spectrum) port_.spectrumBytes(samples, i);
    return i;
}

void DgpsMskDemodulator::processReference(std::uint8_t byte) {
    const int x = static_cast<int>(byte) - 128;
    const int n = state_.sampleIndex % kSampleRingSize;
    // Both raw rings get every sample, also for a path that is switched off.
    state_.raw[static_cast<std::size_t>(n)] = x;
    raw200_[static_cast<std::size_t>(index200_)] = x;

    if (settings_.ViewState == 2) port_.spectrumSamples(&x, 1);

    const int baud = settings_.DgpsBaud;
    const double step = PhaseDifferentiator::phaseStep(settings_.Subcarrier);

    if (runs100(baud)) {
        state_.sums.owner = nullptr;  // the running sums no longer describe the rings
        const PhaseRings rings{state_.inPhase, state_.quadrature, state_.phase, state_.phaseDiff};
        if (const auto v = Path100::kReference.process(rings, n, x, state_.mixerPhase, step)) {
            rings_.ring.store(*v);
            if (rings_.countdownExpired()) port_.rtcmDecode100();
        }
        state_.sampleIndex = (n + 1) % kSampleRingSize;
    }

    if (runs200(baud)) {
        sums200_.owner = nullptr;
        const PhaseRings rings{inPhase200_, quadrature200_, phase200_, phaseDiff200_};
        if (const auto v = Path200::kReference.process(rings, index200_, x, mixerPhase200_, step)) {
            rings_.ring200.store(*v);
            if (rings_.countdownExpired()) port_.rtcmDecode200();
        }
        index200_ = (index200_ + 1) % kRing200Size;
    }
}

void DgpsMskDemodulator::frequencyControl() {
    if (settings_.DgpsAfc == 0 || settings_.DgpsFlag == 0) return;
    // The coherent receivers follow the frequency themselves.
    if (settings_.DgpsSoftReceiver != 0) return;
    const core::SoftBitRing* ring = nullptr;
    if (settings_.DgpsBaud == 0) ring = &rings_.ring;
    if (settings_.DgpsBaud == 1) ring = &rings_.ring200;
    // With both rates running neither ring alone says where the signal is.
    if (ring == nullptr) return;

    double s = 0.0;
    for (int i = core::kSoftRingSize - kControlValues; i < core::kSoftRingSize; ++i)
        s += ring->fromOldest(i);
    if (s > 0.0) {
        settings_.Subcarrier = settings_.Subcarrier + kControlStep;
    } else {
        settings_.Subcarrier = settings_.Subcarrier - kControlStep;
    }
}

}  // namespace selvane::demod
