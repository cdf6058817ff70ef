// The whole receiver decoding minutes of noisy traffic in every mode twice,
// once with the straightforward kernels (core::setReferenceKernels(true)) and
// once with the fast ones: the committed lines, time stamps included (the
// clock is fixed), must be the same, and there must be enough of them that
// the comparison says something.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/reference_kernels.h"
#include "siggen/dsc.h"
#include "siggen/dsp.h"
#include "siggen/navtex.h"
#include "siggen/rtcm.h"
#include "siggen/timeline.h"
#include "siggen/wav.h"
#include "test_application.h"

namespace selvane::app {
namespace {

namespace fs = std::filesystem;
namespace sg = siggen;

constexpr std::size_t kRate = 48000;

std::vector<std::uint8_t> toBytes(const std::vector<float>& audio) {
    std::vector<std::uint8_t> out;
    out.reserve(audio.size());
    for (float x : audio) out.push_back(sg::toUnsigned8(x));
    return out;
}

sg::NoiseOptions receiverNoise(const sg::FskParams& p, double snrDb, std::uint64_t seed) {
    sg::NoiseOptions n;
    n.shape = sg::NoiseShape::Receiver;
    n.snrDb = snrDb;
    n.signalPower = 0.5 * p.amplitude * p.amplitude;
    n.seed = seed;
    return n;
}

// `count` individual calls from different ships, `spacing` seconds apart,
// each tuned a little off, then a ring span of noise.
std::vector<std::uint8_t> dscTraffic(sg::DscBand band, int count, double spacing, double snrDb,
                                     std::uint64_t seed) {
    const sg::FskParams base = sg::dscTones(band);
    sg::Timeline timeline(receiverNoise(base, snrDb, seed));
    double end = 0.0;
    for (int i = 0; i < count; ++i) {
        sg::DscCall c;
        c.format = 120;
        c.address = "002320004";
        c.category = i % 3 == 0 ? 108 : 100;
        c.self = "2350" + std::to_string(10000 + 137 * i);
        c.tc1 = 100;
        c.tc2 = 126;
        c.frequencies = sg::frequencySymbols(band == sg::DscBand::Vhf ? "ch06" : "2182/2182");
        c.eos = 117;
        std::vector<int> message = sg::buildMessage(c);
        message.push_back(sg::checkCharacter(message));
        sg::SequenceOptions so;
        so.dotBits = band == sg::DscBand::Vhf ? 20 : 200;
        sg::DscTransmission tx = sg::buildTransmission(message, so);
        sg::FskParams p = base;
        p.offsetHz = (i % 5) - 2.0;
        const double start = 0.5 + i * spacing;
        const double phasing = static_cast<double>(tx.phasingBit) / p.baud;
        sg::FskSignal signal(std::move(tx.bits), p);
        end = std::max(start + signal.duration(), start + phasing + sg::ringSpanSeconds(band));
        timeline.add(std::move(signal), start);
    }
    timeline.setDuration(end + 0.5);
    return toBytes(timeline.renderAll());
}

// Three NAVTEX messages of a few lines each, one after the other.
std::vector<std::uint8_t> navtexTraffic(double snrDb, std::uint64_t seed) {
    sg::FskParams p = sg::dscTones(sg::DscBand::MfHf);
    sg::Timeline timeline(receiverNoise(p, snrDb, seed));
    const std::vector<std::string> texts = {
        "WZ 1234\nDOVER STRAIT.\nBUOY 51-02.4N 001-45.0E UNLIT.",
        "GALE WARNING 17\nSOLE FITZROY\nSOUTHWEST 8 BACKING SOUTH 9.",
        "WZ 1240\nTHAMES ESTUARY\nWRECK 51-30N 001-20E MARKED."};
    sg::NavtexOptions options;
    options.phasingSeconds = 3.0;
    double t = 0.5;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string header = "ZCZC EA" + std::to_string(10 + i);
        sg::NavtexTransmission tx =
            sg::buildNavtexTransmission(sg::navtexMessage(header, texts[i]), options);
        sg::FskSignal signal(std::move(tx.bits), p);
        const double length = signal.duration();
        timeline.add(std::move(signal), t);
        t += length + 2.0;
    }
    timeline.setDuration(t + sg::ringSpanSeconds(sg::kSitorBaud) + 1.0);
    return toBytes(timeline.renderAll());
}

std::vector<sg::RtcmMessage> beaconMessages() {
    const sg::Ecef e = sg::geodeticToEcef(51.978, 4.1234, 48.0);
    std::vector<sg::RtcmCorrection> sats;
    for (int prn : {3, 7, 19, 28}) {
        sg::RtcmCorrection c;
        c.prn = prn;
        c.prc = -3.5 + prn * 0.71;
        c.rrc = 0.002 * prn;
        c.iod = 40 + prn;
        sats.push_back(c);
    }
    return {{3, sg::rtcmType3(e.x, e.y, e.z)},
            {9, sg::rtcmType1or9(sats)},
            {16, sg::rtcmType16("RDF BEACON TEST")},
            {9, sg::rtcmType1or9({sats[1], sats[2]})}};
}

// A beacon sending its frames back to back at each of the given rates in
// turn, then a ring span of noise.
std::vector<std::uint8_t> dgpsTraffic(const std::vector<double>& rates, double snrDb,
                                      std::uint64_t seed) {
    sg::Timeline timeline(receiverNoise(sg::mskTones(100.0, 1700.0), snrDb, seed));
    double t = 0.3;
    for (double rate : rates) {
        sg::RtcmBurstOptions o;
        o.bitRate = rate;
        o.station = 301;
        o.zcountSeconds = 1234.2;
        o.repeat = 2;
        sg::RtcmBurst burst = sg::rtcmBurst(beaconMessages(), o);
        sg::FskSignal signal(std::move(burst.bits), sg::mskTones(rate, 1700.0));
        const double length = signal.duration();
        timeline.add(std::move(signal), t);
        t += length + sg::ringSpanSeconds(rate) + 0.5;
    }
    timeline.setDuration(t);
    return toBytes(timeline.renderAll());
}

// The assembled receiver with fakes around it, fed from memory in the
// processing cycle's one-second blocks.
class Receiver : public test::TestApplication {
  public:
    Receiver(core::Mode mode, const std::function<void(core::Settings&)>& setUp)
        : TestApplication("fastlines") {
        core::Settings& s = settings();
        s.LogDirectory = dataDir();
        app->selectMode(mode);
        setUp(s);
    }
    void feed(const std::vector<std::uint8_t>& audio) {
        for (std::size_t at = 0; at < audio.size(); at += kRate)
            doc().feed(audio.data() + at, std::min(kRate, audio.size() - at));
    }
};

std::vector<std::string> decode(core::Mode mode, const std::function<void(core::Settings&)>& setUp,
                                const std::vector<std::uint8_t>& audio, bool reference) {
    core::setReferenceKernels(reference);
    std::vector<std::string> lines;
    {
        Receiver r(mode, setUp);
        r.feed(audio);
        lines = r.lines;
    }
    core::setReferenceKernels(false);
    return lines;
}

void expectSameLines(core::Mode mode, const std::function<void(core::Settings&)>& setUp,
                     const std::vector<std::uint8_t>& audio, std::size_t atLeast) {
    const std::vector<std::string> reference = decode(mode, setUp, audio, true);
    const std::vector<std::string> fast = decode(mode, setUp, audio, false);
    EXPECT_GE(reference.size(), atLeast) << "too few lines for the comparison to mean much";
    EXPECT_EQ(fast, reference);
}

void defaults(core::Settings&) {}
void alternateModem(core::Settings& s) {
    s.HFmodem2 = 1;
}
void dgps100(core::Settings& s) {
    s.DgpsBaud = 0;
}
void dgps200(core::Settings& s) {
    s.DgpsBaud = 1;
}
void dgpsAuto(core::Settings& s) {
    s.DgpsBaud = 2;
}

TEST(FastKernelLines, VhfDsc) {
    const auto audio = dscTraffic(sg::DscBand::Vhf, 12, 1.6, 12.0, 21);
    expectSameLines(core::Mode::Vhf, defaults, audio, 10);
}

TEST(FastKernelLines, MfHfDscMainAndAlternateModem) {
    const auto audio = dscTraffic(sg::DscBand::MfHf, 6, 11.0, 7.0, 22);
    expectSameLines(core::Mode::Hf, defaults, audio, 4);
    expectSameLines(core::Mode::Hf, alternateModem, audio, 4);
}

TEST(FastKernelLines, NavtexMainAndAlternateModem) {
    const auto audio = navtexTraffic(4.0, 23);
    expectSameLines(core::Mode::Navtex, defaults, audio, 12);
    expectSameLines(core::Mode::Navtex, alternateModem, audio, 12);
}

TEST(FastKernelLines, Dgps100And200) {
    expectSameLines(core::Mode::Dgps, dgps100, dgpsTraffic({100.0}, 3.0, 24), 10);
    expectSameLines(core::Mode::Dgps, dgps200, dgpsTraffic({200.0}, 6.0, 25), 10);
}

TEST(FastKernelLines, DgpsAuto) {
    expectSameLines(core::Mode::Dgps, dgpsAuto, dgpsTraffic({100.0, 200.0}, 6.0, 26), 20);
}

}  // namespace
}  // namespace selvane::app
