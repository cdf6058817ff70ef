// The demodulators' fast form against their straightforward form: the same
// noisy audio through two demodulator banks, one with core::referenceKernels()
// on, and every soft value compared. The oscillators must advance by the very
// same doubles; the values may differ only in their last bits, so no decoder
// decision (the sign of a bit's four-value sum) may differ except in a tie.
// The rings are shared between the VHF demodulator, the alternate MF/HF modem
// and the 100 bit/s DGPS path, so mode changes, resets and odd block sizes
// in mid-stream must leave the fast form's running sums right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/decoder_rings.h"
#include "core/reference_kernels.h"
#include "core/settings.h"
#include "demod/demodulator_bank.h"
#include "siggen/dsp.h"
#include "siggen/timeline.h"
#include "siggen/wav.h"

namespace selvane::demod {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kRate = 48000;

enum class Path { Vhf, HfAlt, Dgps100, Dgps200 };

struct Value {
    Path path;
    double v;
};

// Every stored value, read back at the decoder call it triggers (the
// countdown is never set, so each value makes one).
class RecordingPort : public core::DecoderPort {
  public:
    explicit RecordingPort(const core::DecoderRings& rings) : rings_(rings) {}
    void setPath(Path p) { path_ = p; }
    void dscDecodeAttempt() override { take(path_, rings_.ring); }
    void navtexCharacter() override { take(path_, rings_.ring); }
    void rtcmDecode100() override { take(Path::Dgps100, rings_.ring); }
    void rtcmDecode200() override { take(Path::Dgps200, rings_.ring200); }

    std::vector<Value> values;

  private:
    void take(Path p, const core::SoftBitRing& ring) {
        values.push_back({p, ring.fromOldest(core::kSoftRingSize - 1)});
    }
    const core::DecoderRings& rings_;
    Path path_ = Path::Vhf;
};

// Full scale of a value: ten or 120 (60) differences of at most pi, the
// alternate modem's divided by 7.
double scale(Path p) {
    switch (p) {
        case Path::Vhf:
            return 10 * kPi;
        case Path::HfAlt:
            return 120 * kPi / 7;
        case Path::Dgps100:
            return 120 * kPi;
        case Path::Dgps200:
            return 60 * kPi;
    }
    return 0.0;
}

enum class Action { Vhf, HfAlt, HfAltFir, Dgps100, Dgps200, DgpsAuto, ResetPlayback, ResetStart };

struct Step {
    Action action;
    double seconds = 0.0;      // audio fed by this step
    std::size_t block = 4800;  // samples per call of the bank
    int view = 0;              // ViewState: 2 feeds the spectrum every sample
};

struct Outcome {
    std::vector<Value> values;
    double mixerPhase = 0.0;
    int sampleIndex = 0;
    double mixerPhase200 = 0.0;
    int index200 = 0;
};

// Plays the steps over consecutive stretches of the audio.
Outcome play(const std::vector<std::uint8_t>& audio, const std::vector<Step>& steps,
             bool reference) {
    core::setReferenceKernels(reference);
    core::Settings settings;
    settings.Subcarrier = 1700.0;
    settings.HFflag = 1;
    core::DecoderRings rings;
    RecordingPort port(rings);
    DemodulatorBank bank(settings, rings, port);

    std::size_t at = 0;
    for (const Step& s : steps) {
        core::DemodEntry entry = core::DemodEntry::Dgps;
        settings.HFmodem2 = 0;
        settings.FirFlag = 0;
        settings.ViewState = s.view;
        switch (s.action) {
            case Action::Vhf:
                entry = core::DemodEntry::Vhf;
                port.setPath(Path::Vhf);
                break;
            case Action::HfAltFir:
                settings.FirFlag = 1;
                bank.buildGaussianFir(settings.Subcarrier);
                [[fallthrough]];
            case Action::HfAlt:
                settings.HFmodem2 = 1;
                entry = core::DemodEntry::Hf;
                port.setPath(Path::HfAlt);
                break;
            case Action::Dgps100:
                settings.DgpsBaud = 0;
                break;
            case Action::Dgps200:
                settings.DgpsBaud = 1;
                break;
            case Action::DgpsAuto:
                settings.DgpsBaud = 2;
                break;
            case Action::ResetPlayback:
                bank.resetForPlayback();
                continue;
            case Action::ResetStart:
                bank.resetForStart();
                continue;
        }
        const auto count = std::min(audio.size() - at, static_cast<std::size_t>(s.seconds * kRate));
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(s.block, count - done);
            bank.process(entry, audio.data() + at + done, n);
            done += n;
        }
        at += count;
    }
    core::setReferenceKernels(false);
    return {port.values, bank.state().mixerPhase, bank.state().sampleIndex,
            bank.dgps().mixerPhase200(), bank.dgps().index200()};
}

// `seconds` of receiver noise carrying bursts of every kind of keying the
// demodulators take, back to back with gaps, and a stretch of exact silence
// (all samples 128) every 10 s.
std::vector<std::uint8_t> noisyTraffic(double seconds, std::uint64_t seed) {
    siggen::NoiseOptions noise;
    noise.shape = siggen::NoiseShape::Receiver;
    noise.snrDb = 8.0;
    noise.seed = seed;
    siggen::Timeline timeline(noise);
    std::mt19937_64 rng(seed);
    const std::vector<siggen::FskParams> kinds = {
        siggen::dscTones(siggen::DscBand::Vhf), siggen::dscTones(siggen::DscBand::MfHf),
        siggen::mskTones(100.0, 1700.0), siggen::mskTones(200.0, 1700.0)};
    double t = 0.3;
    for (std::size_t k = 0; t < seconds - 1.0; ++k) {
        siggen::FskParams p = kinds[k % kinds.size()];
        p.offsetHz = static_cast<double>(rng() % 21) - 10.0;
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(p.baud * 1.5));
        for (auto& b : bits) b = static_cast<std::uint8_t>(rng() & 1);
        siggen::FskSignal signal(std::move(bits), p);
        const double length = signal.duration();
        timeline.add(std::move(signal), t);
        t += length + 0.4;
    }
    timeline.setDuration(seconds);
    const std::vector<float> samples = timeline.renderAll();
    std::vector<std::uint8_t> out;
    out.reserve(samples.size());
    for (float x : samples) out.push_back(siggen::toUnsigned8(x));
    for (std::size_t s = 9 * kRate; s + kRate / 2 < out.size(); s += 10 * kRate)
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(s), kRate / 2, std::uint8_t{128});
    return out;
}

// Fast and straightforward values agree within 1e-9 of full scale, and every
// four-value sum has the same sign unless it is a tie at that precision.
void expectSameValues(const Outcome& fast, const Outcome& ref) {
    ASSERT_EQ(fast.values.size(), ref.values.size());
    double worst = 0.0;
    int signFlips = 0;
    double sumFast[4] = {};
    double sumRef[4] = {};
    int inSum[4] = {};
    for (std::size_t i = 0; i < ref.values.size(); ++i) {
        const Value& a = fast.values[i];
        const Value& b = ref.values[i];
        ASSERT_EQ(a.path, b.path) << "value " << i;
        const double s = scale(b.path);
        worst = std::max(worst, std::fabs(a.v - b.v) / s);
        ASSERT_LE(std::fabs(a.v - b.v), 1e-9 * s)
            << "value " << i << ": fast " << a.v << ", straightforward " << b.v;
        const auto p = static_cast<std::size_t>(b.path);
        sumFast[p] += a.v;
        sumRef[p] += b.v;
        if (++inSum[p] == 4) {
            if (std::fabs(sumRef[p]) > 4e-9 * s && (sumFast[p] > 0) != (sumRef[p] > 0)) ++signFlips;
            sumFast[p] = sumRef[p] = 0.0;
            inSum[p] = 0;
        }
    }
    EXPECT_EQ(signFlips, 0);
    // Not a comparison of nothing: the audio gives values up to a good part
    // of full scale on every path that ran.
    double largest[4] = {};
    for (const Value& v : ref.values) {
        const auto p = static_cast<std::size_t>(v.path);
        largest[p] = std::max(largest[p], std::fabs(v.v) / scale(v.path));
    }
    for (std::size_t p = 0; p < 4; ++p) {
        const bool ran = std::any_of(ref.values.begin(), ref.values.end(), [p](const Value& v) {
            return static_cast<std::size_t>(v.path) == p;
        });
        if (ran) {
            EXPECT_GT(largest[p], 0.2) << "path " << p;
        }
    }
    char worstText[32];
    std::snprintf(worstText, sizeof worstText, "%.3g", worst);
    ::testing::Test::RecordProperty("worst_relative_difference", worstText);
}

void expectSameOscillators(const Outcome& fast, const Outcome& ref) {
    EXPECT_EQ(fast.mixerPhase, ref.mixerPhase);
    EXPECT_EQ(fast.sampleIndex, ref.sampleIndex);
    EXPECT_EQ(fast.mixerPhase200, ref.mixerPhase200);
    EXPECT_EQ(fast.index200, ref.index200);
}

struct ModeCase {
    const char* name;
    Action action;
    int expectedValuesPerSecond;  // per path that runs
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class FastFormPerMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FastFormPerMode, SoftValuesMatchTheStraightforwardForm) {
    const ModeCase& c = GetParam();
    const double seconds = 20.0;
    const auto audio = noisyTraffic(seconds, 5);
    const std::vector<Step> steps = {{c.action, seconds}};
    const Outcome fast = play(audio, steps, false);
    const Outcome ref = play(audio, steps, true);
    EXPECT_GE(ref.values.size(),
              static_cast<std::size_t>(c.expectedValuesPerSecond * (seconds - 1)));
    expectSameValues(fast, ref);
    expectSameOscillators(fast, ref);
}

INSTANTIATE_TEST_SUITE_P(Modes, FastFormPerMode,
                         ::testing::Values(ModeCase{"Vhf", Action::Vhf, 4800},
                                           ModeCase{"HfAlt", Action::HfAlt, 400},
                                           ModeCase{"HfAltFir", Action::HfAltFir, 400},
                                           ModeCase{"Dgps100", Action::Dgps100, 400},
                                           ModeCase{"Dgps200", Action::Dgps200, 800},
                                           ModeCase{"DgpsAuto", Action::DgpsAuto, 1200}),
                         [](const ::testing::TestParamInfo<ModeCase>& mode) {
                             return mode.param.name;
                         });

TEST(FastForm, ModeChangesResetsAndBlockSizesMidStreamKeepTheSumsRight) {
    const auto audio = noisyTraffic(40.0, 9);
    // The shared rings change hands at arbitrary sample indexes, paths stop
    // and resume, resets move the index under the running sums, blocks of
    // one sample and of odd lengths end runs anywhere, and the spectrum view
    // takes the samples one at a time.
    const std::vector<Step> steps = {
        {Action::Vhf, 3.0, 4801},
        {Action::HfAlt, 2.5, 1},
        {Action::Vhf, 1.2, 7},
        {Action::DgpsAuto, 4.0, 997},
        {Action::Vhf, 0.7, 48000},
        {Action::Dgps200, 2.0, 333},
        {Action::Dgps100, 2.0, 120},
        {Action::DgpsAuto, 3.0, 59},
        {Action::ResetPlayback},
        {Action::Vhf, 2.0, 800},
        {Action::HfAltFir, 3.0, 4800},
        {Action::ResetPlayback},
        {Action::HfAlt, 2.0, 1799, 2},
        {Action::ResetStart},
        {Action::DgpsAuto, 3.0, 4800, 2},
        {Action::Dgps100, 1.0, 61, 2},
        {Action::Vhf, 1.0, 3},
        {Action::DgpsAuto, 3.0, 12000},
        {Action::ResetStart},
        {Action::Dgps200, 2.0, 4800},
        {Action::HfAlt, 3.0, 4800},
    };
    const Outcome fast = play(audio, steps, false);
    const Outcome ref = play(audio, steps, true);
    EXPECT_GT(ref.values.size(), 40000u);
    expectSameValues(fast, ref);
    expectSameOscillators(fast, ref);
}

TEST(FastForm, SwitchingFormsMidStreamChangesNothing) {
    // The switch flipped between blocks: the fast form must not carry sums
    // over a stretch the straightforward form wrote.
    const auto audio = noisyTraffic(12.0, 13);
    core::Settings settings;
    settings.DgpsBaud = 2;
    core::DecoderRings rings;
    RecordingPort port(rings);
    DemodulatorBank bank(settings, rings, port);
    for (std::size_t at = 0, k = 0; at < audio.size(); at += 4000, ++k) {
        core::setReferenceKernels(k % 3 == 1);
        bank.process(core::DemodEntry::Dgps, audio.data() + at,
                     std::min<std::size_t>(4000, audio.size() - at));
    }
    core::setReferenceKernels(false);
    const Outcome ref = play(audio, {{Action::DgpsAuto, 12.0, 4000}}, true);
    Outcome mixed;
    mixed.values = port.values;
    mixed.mixerPhase = bank.state().mixerPhase;
    mixed.sampleIndex = bank.state().sampleIndex;
    mixed.mixerPhase200 = bank.dgps().mixerPhase200();
    mixed.index200 = bank.dgps().index200();
    expectSameValues(mixed, ref);
    expectSameOscillators(mixed, ref);
}

}  // namespace
}  // namespace selvane::demod
