/*
 * Generates seeded synthetic radio traffic for the benchmarks. For each corpus kind it draws
 * random DSC calls, NAVTEX messages or one unbroken DGPS burst of RTCM frames, turns each into a
 * Burst of bits with tone parameters, and places the modulated signals on a noise timeline at the
 * requested SNR. The whole stretch is then rendered into unsigned 8-bit samples, and optionally
 * into a WAV file as well. Every random choice goes through one Draw per corpus in a fixed order,
 * so the same seed gives the same traffic, but adding or reordering a draw shifts everything that
 * follows it.
 */
#include "bench/throughput_corpus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

#include "bench/harness.h"
#include "siggen/dsc.h"
#include "siggen/dsp.h"
#include "siggen/navtex.h"
#include "siggen/rtcm.h"
#include "siggen/timeline.h"
#include "siggen/wav.h"

namespace selvane::bench {

namespace sg = selvane::siggen;

namespace {

constexpr double kAmplitude = 0.3;
// Seconds of noise before the first transmission; the DGPS budget subtracts it as well.
constexpr double kLead = 0.5;

// Draws built on the raw 64-bit engine only, so that the same seed gives the
// same traffic with any standard library.
class Draw {
  public:
    explicit Draw(std::uint64_t seed) : engine_(seed) {}

    // The top 53 bits scaled by 2⁻⁵³ give a double in [0, 1); the largest value is (2⁵³−1)·2⁻⁵³,
    // just below 1.
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int between(int lo, int hi) {  // inclusive
        // The span is hi − lo + 1, so between(0, 9) has span 10 and returns 0 to 9.
        const auto span = static_cast<std::uint64_t>(hi - lo + 1);
        return lo + static_cast<int>(engine_() % span);
    }
    bool chance(double p) { return unit() < p; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        // Draws an index from 0 to N−1.
        return items[static_cast<std::size_t>(between(0, static_cast<int>(N) - 1))];
    }
    std::string digits(int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + between(0, 9)));
        return out;
    }

  private:
    std::mt19937_64 engine_;
};

std::string padded(int value, int width) {
    char buf[16];
    // Zero-pads to the width: padded(7, 3) is "007"; a wider value is not cut.
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

// Identities: a ship (MID 201..775), a coast station (00 + MID) or a group
// (0 + MID).
std::string shipMmsi(Draw& d) {
    // 3 + 6 digits; coastMmsi and groupMmsi below also make nine digits, as 2 + 3 + 4 and 1 + 3 +
    // 5.
    return padded(d.between(201, 775), 3) + d.digits(6);
}
std::string coastMmsi(Draw& d) {
    return "00" + padded(d.between(201, 775), 3) + d.digits(4);
}
std::string groupMmsi(Draw& d) {
    return "0" + padded(d.between(201, 775), 3) + d.digits(5);
}

std::vector<int> randomPosition(Draw& d) {
    // Latitude is drawn from −70 to 70 and longitude from −179 to 179 degrees.
    return sg::positionSymbols(d.between(-70.0, 70.0), d.between(-179.0, 179.0));
}

// A geographic area: quadrant, latitude and longitude of the corner, and the
// extents in degrees (ten digits).
std::string randomArea(Draw& d) {
    // Draws quadrant 2, corner 5 and 12, extents 3 and 10 give "2" "05" "012" "03" "10", that is
    // "2050120310".
    return std::to_string(d.between(0, 3)) + padded(d.between(0, 80), 2) +
           padded(d.between(0, 170), 3) + padded(d.between(1, 10), 2) + padded(d.between(1, 10), 2);
}

std::vector<int> frequencyPair(const std::string& rx, const std::string& tx) {
    std::vector<int> out = sg::frequencySymbols(rx);
    // An empty tx gives a fixed three-symbol filler after the rx symbols.
    std::vector<int> t = tx.empty() ? std::vector<int>{126, 126, 126} : sg::frequencySymbols(tx);
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

// One call as a coast station or a ship would send it: mostly routine
// individual calls, then position exchanges, all-ships safety and urgency
// calls, distress alerts, area calls and group calls.
sg::DscCall randomCall(Draw& d, bool vhf) {
    static const std::array<std::string, 10> kChannels = {"ch06", "ch08", "ch10", "ch13", "ch16",
                                                          "ch67", "ch69", "ch72", "ch73", "ch77"};
    static const std::array<std::string, 8> kWorkingKHz = {"2182", "2177", "2057",  "4125",
                                                           "6215", "8291", "12290", "16420"};
    static const std::array<int, 12> kNatures = {100, 101, 102, 103, 104, 105,
                                                 106, 107, 108, 109, 110, 112};
    // On VHF only a channel is sent; on MF/HF a working frequency is picked and, in 70 % of draws,
    // repeated as the transmit frequency.
    auto working = [&]() {
        if (vhf) return frequencyPair(d.pick(kChannels), "");
        const std::string& f = d.pick(kWorkingKHz);
        return frequencyPair(f, d.chance(0.7) ? f : "");
    };
    sg::DscCall c;
    const double r = d.unit();
    // One draw chooses the kind of call: below 0.45 individual (45 %), up to 0.60 position (15 %),
    // 0.75 all ships (15 %), 0.85 distress (10 %), 0.95 area (10 %), the rest group (5 %).
    if (r < 0.45) {
        c.format = sg::sym::kFormatIndividual;
        c.address = d.chance(0.3) ? coastMmsi(d) : shipMmsi(d);
        c.self = d.chance(0.5) ? coastMmsi(d) : shipMmsi(d);
        c.category = 100;
        c.tc1 = vhf ? 100 : 109;
        c.frequencies = working();
        const double e = d.unit();
        // End-of-sequence symbols split 70 %, 20 % and 10 %.
        c.eos = e < 0.7 ? sg::sym::kEosAckRq : e < 0.9 ? sg::sym::kEosAckBq : sg::sym::kEosOther;
    } else if (r < 0.60) {
        c.format = sg::sym::kFormatIndividual;
        c.address = shipMmsi(d);
        c.self = coastMmsi(d);
        c.category = 100;
        c.tc1 = 121;  // position request, answered with the position
        c.frequencies = {sg::sym::kPositionMarker};
        for (int s : randomPosition(d)) c.frequencies.push_back(s);
        c.eos = sg::sym::kEosAckBq;
    } else if (r < 0.75) {
        c.format = sg::sym::kFormatAllShips;
        c.category = d.chance(0.6) ? 108 : 110;
        c.self = d.chance(0.7) ? coastMmsi(d) : shipMmsi(d);
        c.tc1 = vhf ? 100 : 109;
        c.frequencies = vhf ? frequencyPair("ch16", "") : frequencyPair("2182", "2182");
    } else if (r < 0.85) {
        c.format = sg::sym::kFormatDistress;
        c.self = shipMmsi(d);
        c.nature = d.pick(kNatures);
        c.distressPosition = randomPosition(d);
        // Hour and minute as four digits, e.g. 9 and 5 give "0905", handed over as digit pairs.
        c.distressTime = sg::digitPairs(padded(d.between(0, 23), 2) + padded(d.between(0, 59), 2));
        c.tc1 = vhf ? 100 : 109;
    } else if (r < 0.95) {
        c.format = sg::sym::kFormatGeographic;
        c.address = randomArea(d);
        c.category = 108;
        c.self = coastMmsi(d);
        c.tc1 = vhf ? 100 : 109;
        c.frequencies = vhf ? frequencyPair("ch16", "") : frequencyPair("2182", "2182");
    } else {
        c.format = sg::sym::kFormatGroup;
        c.address = groupMmsi(d);
        c.category = 100;
        c.self = coastMmsi(d);
        c.tc1 = vhf ? 100 : 109;
        c.frequencies = working();
    }
    return c;
}

// Lines of a navigational warning or weather bulletin, in the characters the
// 7-unit code carries.
std::string randomNavtexText(Draw& d) {
    static const std::array<std::string, 24> kWords = {
        "NAVAREA", "WARNING", "GALE",  "BUOY",       "UNLIT", "LIGHT",  "DRIFTING", "CONTAINER",
        "VESSEL",  "AGROUND", "WRECK", "DANGER",     "AREA",  "CANCEL", "WIND",     "VEERING",
        "BACKING", "SEA",     "ROUGH", "VISIBILITY", "GOOD",  "POOR",   "FORECAST", "STRAIT"};
    // Each call returns one of four kinds of token: a latitude, a longitude, a number pair with a
    // slash, or a four-digit value followed by UTC.
    auto number = [&]() -> std::string {
        switch (d.between(0, 3)) {
            case 0:
                return padded(d.between(0, 89), 2) + "-" + padded(d.between(0, 59), 2) + "." +
                       std::to_string(d.between(0, 9)) + (d.chance(0.5) ? "N" : "S");
            case 1:
                return padded(d.between(0, 179), 3) + "-" + padded(d.between(0, 59), 2) + "." +
                       std::to_string(d.between(0, 9)) + (d.chance(0.5) ? "E" : "W");
            case 2:
                return std::to_string(d.between(1, 12)) + "/" + std::to_string(d.between(1, 9));
            default:
                return padded(d.between(0, 2359), 4) + "UTC";
        }
    };
    std::string text;
    // Three to seven lines. Each grows by whole tokens until it reaches a target of 25 to 68
    // characters, so the last token can run past it.
    const int lines = d.between(3, 7);
    for (int l = 0; l < lines; ++l) {
        std::string line;
        const std::size_t target = static_cast<std::size_t>(d.between(25, 68));
        while (line.size() < target) {
            if (!line.empty()) line += ' ';
            line += d.chance(0.3) ? number() : d.pick(kWords);
        }
        line += d.chance(0.5) ? "." : "";
        text += line;
        // Lines are joined by newlines, with none after the last.
        if (l + 1 < lines) text += '\n';
    }
    return text;
}

// Handed from the generators to makeCorpus; transmissions is 1 for a DSC call or NAVTEX message
// and the frame count for a DGPS burst.
struct Burst {
    std::vector<std::uint8_t> bits;
    sg::FskParams params;
    std::size_t transmissions = 1;
};

Burst dscBurst(Draw& d, bool vhf) {
    std::vector<int> symbols = sg::buildMessage(randomCall(d, vhf));
    // The check character is computed over the message symbols and appended after them.
    symbols.push_back(sg::checkCharacter(symbols));
    sg::SequenceOptions so;
    // The dot pattern before the call is 20 bits on VHF and 200 on MF/HF.
    so.dotBits = vhf ? 20 : 200;
    Burst b;
    b.bits = sg::buildTransmission(symbols, so).bits;
    b.params = sg::dscTones(vhf ? sg::DscBand::Vhf : sg::DscBand::MfHf);
    // Only MF/HF calls are shifted by a random offset of up to ±3 Hz.
    if (!vhf) b.params.offsetHz = d.between(-3.0, 3.0);
    return b;
}

Burst navtexBurst(Draw& d) {
    static const std::array<char, 8> kSubjects = {'A', 'B', 'D', 'E', 'F', 'J', 'L', 'V'};
    // For example, draws of 10, 'E' and 7 give "ZCZC KE07".
    const std::string header = std::string("ZCZC ") + static_cast<char>('A' + d.between(0, 25)) +
                               d.pick(kSubjects) + padded(d.between(0, 99), 2);
    sg::NavtexOptions no;
    no.phasingSeconds = d.between(5.0, 10.0);
    Burst b;
    b.bits = sg::buildNavtexTransmission(sg::navtexMessage(header, randomNavtexText(d)), no).bits;
    // NAVTEX uses the MF/HF DSC tone parameters, with its own random offset.
    b.params = sg::dscTones(sg::DscBand::MfHf);
    b.params.offsetHz = d.between(-3.0, 3.0);
    return b;
}

sg::RtcmMessage randomRtcmMessage(Draw& d, std::size_t index, int station) {
    // The message index picks the type, and the first matching test wins: 9, 19, 29 … give type 3;
    // 17, 42, 67 … give type 16; 33, 73 … give type 7; every other index gives type 9.
    if (index % 10 == 9) {
        const sg::Ecef e =
            sg::geodeticToEcef(d.between(30.0, 65.0), d.between(-20.0, 30.0), d.between(0.0, 90.0));
        return {3, sg::rtcmType3(e.x, e.y, e.z)};
    }
    if (index % 25 == 17) {
        static const std::array<std::string, 4> kTexts = {
            "BEACON OPERATING NORMALLY", "TEST TRANSMISSION", "MAINTENANCE 0900-1200 UTC",
            "DGPS SERVICE AVAILABLE"};
        return {16, sg::rtcmType16(d.pick(kTexts))};
    }
    if (index % 40 == 33) {
        std::vector<sg::RtcmBeacon> beacons;
        for (int k = 0; k < 3; ++k) {
            sg::RtcmBeacon b;
            b.lat = d.between(30.0, 65.0);
            b.lon = d.between(-20.0, 30.0);
            b.rangeKm = d.between(100, 450);
            // Draws of 0 to 60 give 283.5 to 313.5 kHz in 0.5 kHz steps.
            b.frequencyKHz = 283.5 + 0.5 * d.between(0, 60);
            // The first beacon in the list carries this burst's own station number.
            b.station = k == 0 ? station : d.between(0, 1023);
            b.bitRate = d.chance(0.5) ? 100 : 200;
            beacons.push_back(b);
        }
        return {7, sg::rtcmType7(beacons)};
    }
    std::vector<sg::RtcmCorrection> sats;
    // Three to nine satellite corrections.
    const int count = d.between(3, 9);
    for (int k = 0; k < count; ++k) {
        sg::RtcmCorrection c;
        c.prn = d.between(1, 32);
        c.prc = d.between(-30.0, 30.0);
        c.rrc = d.between(-0.5, 0.5);
        c.iod = d.between(0, 255);
        c.udre = d.between(0, 1);
        sats.push_back(c);
    }
    return {9, sg::rtcmType1or9(sats)};
}

// A beacon sends without a break: one burst of frames back to back filling
// the stretch (at least one frame).
Burst dgpsBurst(Draw& d, double bitRate, double seconds) {
    const int station = d.between(0, 1023);
    // Bits available after the lead and the burst's preamble; e.g. 600 s at 100 bit/s gives (600 −
    // 0.5) × 100 = 59950, less kRtcmLeadBits.
    const double budgetBits = (seconds - kLead) * bitRate - static_cast<double>(sg::kRtcmLeadBits);
    std::vector<sg::RtcmMessage> messages;
    double bits = 0.0;
    for (std::size_t i = 0;; ++i) {
        sg::RtcmMessage m = randomRtcmMessage(d, i, station);
        // 30 bits for each of two header words and each data word: five data words cost 210 bits.
        const double frameBits = 30.0 * static_cast<double>(2 + m.data.size());
        // The first message is always taken, even past the budget. The first message that does not
        // fit ends the burst, and no smaller one is tried after it.
        if (!messages.empty() && bits + frameBits > budgetBits) break;
        bits += frameBits;
        messages.push_back(std::move(m));
    }
    sg::RtcmBurstOptions o;
    o.bitRate = bitRate;
    o.station = station;
    o.zcountSeconds = d.between(0.0, 3000.0);
    o.sequence = d.between(0, 7);
    sg::RtcmBurst rb = sg::rtcmBurst(messages, o);
    Burst b;
    // Each frame counts as one transmission.
    b.transmissions = rb.frames.size();
    b.bits = std::move(rb.bits);
    b.params = sg::mskTones(bitRate, 1700.0);
    return b;
}

}  // namespace

// The names match the command-line mode names used to pick a corpus; "?" is returned only for a
// value outside the enum.
const char* corpusName(CorpusKind kind) {
    switch (kind) {
        case CorpusKind::VhfDsc:
            return "vhf-dsc";
        case CorpusKind::HfDsc:
            return "hf-dsc";
        case CorpusKind::Navtex:
            return "navtex";
        case CorpusKind::Dgps100:
            return "dgps-100";
        case CorpusKind::Dgps200:
            return "dgps-200";
    }
    return "?";
}

// The plural noun for one transmission of the kind, used in progress lines.
const char* transmissionWord(CorpusKind kind) {
    switch (kind) {
        case CorpusKind::VhfDsc:
        case CorpusKind::HfDsc:
            return "calls";
        case CorpusKind::Navtex:
            return "messages";
        case CorpusKind::Dgps100:
        case CorpusKind::Dgps200:
            return "frames";
    }
    return "transmissions";
}

Corpus makeCorpus(CorpusKind kind, const CorpusOptions& options) {
    // Each kind draws from its own stream, so that changing one leaves the
    // others as they were.
    Draw d(options.seed * 1000003u + static_cast<std::uint64_t>(kind));
    sg::NoiseOptions noise;
    noise.shape = sg::NoiseShape::Receiver;
    noise.snrDb = options.snrDb;
    noise.signalPower = 0.5 * kAmplitude * kAmplitude;
    // The noise gets a seed derived separately from the draws' seed.
    noise.seed = options.seed + 7919u * static_cast<std::uint64_t>(kind);
    sg::Timeline timeline(noise);

    Corpus corpus;
    double end = kLead;
    // Fixes the amplitude, moves end to this signal's actual end and adds its transmission count.
    // end tracks only the latest placement.
    auto place = [&](Burst b, double start) {
        b.params.amplitude = kAmplitude;
        sg::FskSignal signal(std::move(b.bits), b.params);
        end = start + signal.duration();
        corpus.transmissions += b.transmissions;
        timeline.add(std::move(signal), start);
    };
    switch (kind) {
        case CorpusKind::Dgps100:
        case CorpusKind::Dgps200:
            // The whole DGPS stretch is one burst, starting after the lead.
            place(dgpsBurst(d, kind == CorpusKind::Dgps100 ? 100.0 : 200.0, options.seconds),
                  kLead);
            break;
        default: {
            // Transmissions follow each other with a short pause (a few
            // seconds between VHF calls, well under one on MF/HF) while they
            // end inside the stretch.
            double cursor = kLead;
            while (true) {
                Burst b = kind == CorpusKind::Navtex ? navtexBurst(d)
                                                     : dscBurst(d, kind == CorpusKind::VhfDsc);
                // The length is estimated from bits and baud. The first transmission is always
                // placed, even if it outlasts the stretch; later ones stop at the first that would
                // end past it.
                const double length = static_cast<double>(b.bits.size()) / b.params.baud;
                if (corpus.transmissions > 0 && cursor + length > options.seconds) break;
                place(std::move(b), cursor);
                // The next start follows the real end of the signal just placed, plus a gap of 2
                // to 6 s on VHF or 0.3 to 1.5 s otherwise.
                cursor =
                    end + (kind == CorpusKind::VhfDsc ? d.between(2.0, 6.0) : d.between(0.3, 1.5));
            }
            break;
        }
    }
    // The timeline runs at least the requested length and is stretched to 0.1 s past the last
    // signal when that signal overruns: for 600 s with the end at 603 s, it is 603.1 s.
    timeline.setDuration(std::max(options.seconds, end + 0.1));

    const auto total = static_cast<std::size_t>(timeline.sampleCount());
    // Reserving the full count avoids regrowing a vector that can hold many minutes of samples.
    corpus.samples.reserve(total);
    std::unique_ptr<sg::WavWriter> wav;
    if (!options.wavPath.empty()) {
        wav = std::make_unique<sg::WavWriter>(options.wavPath, sg::WavFormat::Unsigned8);
        if (!wav->ok()) throw std::runtime_error("cannot write " + options.wavPath);
    }
    // Rendering goes 48000 samples at a time until renderNext returns 0.
    std::vector<float> chunk(48000);
    while (true) {
        const std::size_t n = timeline.renderNext(chunk.data(), chunk.size());
        if (n == 0) break;
        const std::vector<std::uint8_t> q = toUnsigned8(chunk.data(), n);
        corpus.samples.insert(corpus.samples.end(), q.begin(), q.end());
        // The samples and the WAV file are filled from the same rendered chunk.
        if (wav) wav->write(chunk.data(), n);
    }
    // The close result is checked, so a write error surfaces at the end instead of leaving a short
    // file unnoticed.
    if (wav && !wav->close()) throw std::runtime_error("cannot write " + options.wavPath);
    return corpus;
}

}  // namespace selvane::bench
