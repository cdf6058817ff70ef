/*
 * Builds benchmark traffic for receiver sensitivity runs and renders it as audio. makeTraffic
 * draws DSC calls, NAVTEX messages or DGPS RTCM bursts from one mt19937_64 seeded by `seed`, so
 * the same mode, count and seed always give the same items. Each SentItem carries its bits, its
 * nominal tone plan and its anchor bits. place() lays the items on a time axis using the impaired
 * bit rate, and derives per-item boundaries from the times each item is expected to decode.
 * TrafficAudio runs place() itself, adds every item as an impaired FSK signal to a noise timeline,
 * optionally passes it through an FM channel, and converts the boundaries to samples that include
 * the channel delay.
 */
#include "bench/sensitivity_traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <stdexcept>

#include "siggen/dsc.h"
#include "siggen/fm_channel.h"
#include "siggen/navtex.h"
#include "siggen/timeline.h"

namespace selvane::bench {

namespace sg = selvane::siggen;

// quickImpairments picks entries by index, so the order of this list is significant: index 0
// clean, 2 and 3 the ±30 Hz offsets, 8 rate +0.5 %, and 10 the 4 dB tone imbalance.
std::vector<Impairment> allImpairments() {
    return {
        {"clean", "clean", 0, 0, 0, 0},
        {"offset-10", "offset 10 Hz", 10, 0, 0, 0},
        {"offset-30", "offset 30 Hz", 30, 0, 0, 0},
        {"offset-minus-30", "offset -30 Hz", -30, 0, 0, 0},
        {"offset-100", "offset 100 Hz", 100, 0, 0, 0},
        {"drift-1", "drift 1 Hz/s", 0, 1, 0, 0},
        {"rate+100ppm", "bit rate +100 ppm", 0, 0, 100e-6, 0},
        {"rate-100ppm", "bit rate -100 ppm", 0, 0, -100e-6, 0},
        {"rate+0.5%", "bit rate +0.5 %", 0, 0, 0.005, 0},
        {"rate-0.5%", "bit rate -0.5 %", 0, 0, -0.005, 0},
        {"tones-4db", "Y tone 4 dB below B", 0, 0, 0, -4},
    };
}

// Entries whose fourth field is false are measured only without impairment; all the others take
// the default of true.
std::vector<Variant> variantsFor(BenchMode mode) {
    switch (mode) {
        case BenchMode::HfDsc:
        case BenchMode::Navtex:
            return {
                {"main", "main modem", {}},
                {"main-sd", "main modem, soft decisions", {"SoftDecisions=1"}, false},
                {"alt", "alternate modem", {"HFmodem2=1"}},
                {"alt-fir", "alternate modem, FIR filter", {"HFmodem2=1", "FirFlag=1"}, false},
                {"alt-sd", "alternate modem, soft decisions", {"HFmodem2=1", "SoftDecisions=1"},
                 false},
                {"soft", "soft modem", {"SoftModem=1"}, false},
                {"soft-sd", "soft modem, soft decisions", {"SoftModem=1", "SoftDecisions=1"}},
            };
        case BenchMode::VhfDsc:
            return {{"default", "as it comes", {}},
                    {"sd", "soft decisions", {"SoftDecisions=1"}}};
        case BenchMode::Dgps100:
        case BenchMode::Dgps200:
            return {{"default", "as it comes", {}},
                    {"afc", "frequency following", {"DgpsAfc=1"}},
                    {"coherent", "coherent receiver", {"DgpsSoftReceiver=1"}}};
        // DgpsAuto leaves the switch and gets the single default entry below.
        case BenchMode::DgpsAuto:
            break;
    }
    return {{"default", "as it comes", {}}};
}

// Settings are produced only for MF/HF DSC and NAVTEX, and only where `tones` differs from a
// default-constructed ToneOptions. %.17g prints enough digits for the double to read back exactly,
// so the receiver is tuned to the very subcarrier that was sent.
std::vector<std::string> toneSettings(BenchMode mode, const sg::ToneOptions& tones) {
    std::vector<std::string> out;
    if (mode != BenchMode::HfDsc && mode != BenchMode::Navtex) return out;
    const sg::ToneOptions nominal;
    if (tones.subcarrier != nominal.subcarrier) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Subcarrier=%.17g", tones.subcarrier);
        out.push_back(buf);
    }
    if (tones.inverted) out.push_back("HFinv=1");
    return out;
}

std::vector<Impairment> quickImpairments() {
    const std::vector<Impairment> all = allImpairments();
    return {all[0], all[2], all[3], all[8], all[10]};
}

namespace {

using Rng = std::mt19937_64;

// Both bounds are inclusive, e.g. uniform(rng, 0, 9) can return 9.
int uniform(Rng& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

std::string digits(Rng& rng, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + uniform(rng, 0, 9));
    return s;
}

// A ship identity: a maritime identification digit 2..7 first.
std::string shipMmsi(Rng& rng) {
    return std::to_string(uniform(rng, 2, 7)) + digits(rng, 8);
}

// `used` is shared by all calls of one makeTraffic run; the do-while draws a new self identity
// until the set accepts it, so every call's key is distinct. VHF calls address another ship and
// repeat one channel's symbols twice. MF/HF calls address a nine-digit identity starting "00" and
// repeat one frequency's symbols twice.
SentItem dscItem(bool vhf, Rng& rng, std::set<std::string>& used, const sg::ToneOptions& tones) {
    sg::DscCall call;
    call.format = sg::sym::kFormatIndividual;
    call.category = 100;
    do {
        call.self = shipMmsi(rng);
    } while (!used.insert(call.self).second);
    call.eos = sg::sym::kEosOther;
    call.tc2 = sg::sym::kNoInfo;
    if (vhf) {
        static const char* const channels[] = {"ch06", "ch08", "ch10", "ch13",
                                               "ch16", "ch67", "ch72", "ch77"};
        call.address = shipMmsi(rng);
        call.tc1 = 100;
        const std::string ch = channels[uniform(rng, 0, 7)];
        call.frequencies = sg::frequencySymbols(ch);
        const std::vector<int> again = sg::frequencySymbols(ch);
        call.frequencies.insert(call.frequencies.end(), again.begin(), again.end());
    } else {
        static const char* const kilohertz[] = {"2182", "2187", "4125",  "4207",
                                                "6215", "8291", "12290", "16420"};
        call.address = "00" + std::to_string(uniform(rng, 2, 7)) + digits(rng, 6);
        call.tc1 = 109;
        const std::string rx = kilohertz[uniform(rng, 0, 7)];
        call.frequencies = sg::frequencySymbols(rx);
        const std::vector<int> tx = sg::frequencySymbols(rx);
        call.frequencies.insert(call.frequencies.end(), tx.begin(), tx.end());
    }
    std::vector<int> symbols = sg::buildMessage(call);
    // The check character is computed over the message symbols and must be appended before the
    // transmission is built from them.
    symbols.push_back(sg::checkCharacter(symbols));
    sg::SequenceOptions so;
    // Dot pattern length in bits: 20 for VHF and 200 for MF/HF.
    so.dotBits = vhf ? 20 : 200;
    sg::DscTransmission t = sg::buildTransmission(symbols, so);
    SentItem item;
    item.params = sg::dscTones(vhf ? sg::DscBand::Vhf : sg::DscBand::MfHf, tones);
    item.bits = std::move(t.bits);
    // A call yields a single line, so the first and last anchors are both the phasing bit.
    item.firstAnchorBit = static_cast<double>(t.phasingBit);
    item.lastAnchorBit = item.firstAnchorBit;
    item.key = call.self;
    return item;
}

// Words a navigational warning is made of.
const char* const kWords[] = {"BUOY",     "UNLIT",   "WRECK",   "GALE",     "WARNING", "LIGHT",
                              "DRIFTING", "VESSELS", "ADVISED", "KEEP",     "CLEAR",   "AREA",
                              "FORECAST", "WIND",    "SEA",     "MODERATE", "GOOD",    "NORTH",
                              "SOUTH",    "EAST",    "WEST",    "CABLE",    "SURVEY",  "DIVERS"};

std::string navtexPosition(Rng& rng) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d-%02d.%dN %03d-%02d.%dW", uniform(rng, 30, 70),
                  uniform(rng, 0, 59), uniform(rng, 0, 9), uniform(rng, 0, 30), uniform(rng, 0, 59),
                  uniform(rng, 0, 9));
    return buf;
}

// The message number "WZ nnnn" is the index mod 10000, so the first line differs between items as
// long as there are fewer than 10000 of them. The header is "ZCZC" plus a letter, one of 11
// subject letters and two digits.
SentItem navtexItem(std::size_t index, Rng& rng, const sg::ToneOptions& tones) {
    char header[16];
    std::snprintf(header, sizeof header, "ZCZC %c%c%02d", 'A' + uniform(rng, 0, 25),
                  "ABDEFGHIJKL"[uniform(rng, 0, 10)], uniform(rng, 0, 99));
    char first[48];
    std::snprintf(first, sizeof first, "WZ %04zu %s %s", index % 10000, kWords[uniform(rng, 0, 23)],
                  kWords[uniform(rng, 0, 23)]);
    std::string second = navtexPosition(rng);
    while (second.size() < 24) second += std::string(" ") + kWords[uniform(rng, 0, 23)];
    const std::string text = std::string(first) + "\n" + second;
    sg::NavtexOptions options;
    options.phasingSeconds = 5.0;
    options.endSeconds = 1.0;
    const std::vector<sg::SitorCode> chars = sg::navtexMessage(header, text);
    sg::NavtexTransmission t = sg::buildNavtexTransmission(chars, options);
    SentItem item;
    item.params = sg::dscTones(sg::DscBand::MfHf, tones);
    item.bits = std::move(t.bits);
    // Anchors are in bits at 7 bits per SITOR slot. The last anchor lies after the first message
    // slot by two slots for each character of the message.
    item.firstAnchorBit = 7.0 * static_cast<double>(t.firstMessageSlot);
    item.lastAnchorBit = 7.0 * static_cast<double>(t.firstMessageSlot + 2 * chars.size());
    item.textLines = {header, first, second, "NNNN"};
    return item;
}

// One burst holds three frames (message types 3, 9 and 16), and the anchors are the first and last
// frame starts. The station, position and corrections are random; the uniqueness comes from the
// index in the Z-count, the sequence number and the "BEACON nnnn" text.
SentItem dgpsItem(double rate, std::size_t index, Rng& rng) {
    sg::RtcmBurstOptions o;
    o.bitRate = rate;
    o.station = uniform(rng, 0, 1023);
    // Three frames of at most 2.4 s each: Z-counts 9 s apart never repeat
    // within the hour.
    o.zcountSeconds = std::fmod(9.0 * static_cast<double>(index), 3600.0);
    o.sequence = static_cast<int>(index % 8);
    const sg::Ecef e = sg::geodeticToEcef(uniform(rng, 30000, 70000) / 1000.0,
                                          uniform(rng, -20000, 30000) / 1000.0, 50.0);
    std::vector<sg::RtcmCorrection> sats(2);
    for (auto& s : sats) {
        s.prn = uniform(rng, 1, 32);
        s.iod = uniform(rng, 0, 255);
        s.prc = uniform(rng, -5000, 5000) / 1000.0;
        s.rrc = uniform(rng, -100, 100) / 1000.0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "BEACON %04zu TEST", index % 10000);
    const std::vector<sg::RtcmMessage> messages = {
        {3, sg::rtcmType3(e.x, e.y, e.z)},
        {9, sg::rtcmType1or9(sats)},
        {16, sg::rtcmType16(text)},
    };
    sg::RtcmBurst burst = sg::rtcmBurst(messages, o);
    SentItem item;
    item.params = sg::mskTones(rate, 1700.0);
    item.bits = std::move(burst.bits);
    item.firstAnchorBit = static_cast<double>(burst.frameStarts.front());
    item.lastAnchorBit = static_cast<double>(burst.frameStarts.back());
    for (const auto& f : burst.frames) {
        item.frames.push_back(f.header);
        item.frameWords.push_back(static_cast<int>(f.data.size()));
    }
    return item;
}

// Returns a copy of the nominal parameters with the fixed amplitude and only this impairment
// applied; e.g. 100 baud with rateError 0.005 becomes 100.5 baud.
sg::FskParams impaired(const sg::FskParams& p, const Impairment& imp) {
    sg::FskParams q = p;
    q.amplitude = kAmplitude;
    q.offsetHz = imp.offsetHz;
    q.driftHzPerSecond = imp.driftHzPerSecond;
    q.baud = p.baud * (1.0 + imp.rateError);
    q.levelYdB = imp.levelYdB;
    return q;
}

// Seconds of audio before the first item starts.
constexpr double kLeadIn = 0.5;

}  // namespace

// For DGPS the loop counts frames, not bursts, so `units` is rounded up to whole bursts: asking
// for 10 gives 4 bursts and units = 12. For the other modes units equals the number of items.
Traffic makeTraffic(BenchMode mode, std::size_t units, std::uint64_t seed,
                    const sg::ToneOptions& tones) {
    Traffic t;
    t.mode = mode;
    t.tones = tones;
    Rng rng(seed);
    std::set<std::string> used;
    switch (mode) {
        case BenchMode::VhfDsc:
        case BenchMode::HfDsc: {
            const bool vhf = mode == BenchMode::VhfDsc;
            for (std::size_t i = 0; i < units; ++i) t.items.push_back(dscItem(vhf, rng, used, tones));
            t.ringSpan = sg::ringSpanSeconds(vhf ? sg::DscBand::Vhf : sg::DscBand::MfHf);
            t.units = units;
            break;
        }
        case BenchMode::Navtex:
            for (std::size_t i = 0; i < units; ++i) t.items.push_back(navtexItem(i, rng, tones));
            t.ringSpan = sg::ringSpanSeconds(sg::kSitorBaud);
            t.units = units;
            break;
        case BenchMode::Dgps100:
        case BenchMode::Dgps200:
        case BenchMode::DgpsAuto: {
            const double rate = mode == BenchMode::Dgps200 ? 200.0 : 100.0;
            for (std::size_t i = 0; t.units < units; ++i) {
                t.items.push_back(dgpsItem(rate, i, rng));
                t.units += t.items.back().frames.size();
            }
            t.ringSpan = sg::ringSpanSeconds(rate);
            break;
        }
    }
    return t;
}

// Each item starts minGap after the previous item's last bit, and the first item starts at
// kLeadIn. Times use the impaired baud so they match the rendered signals. An item is expected to
// decode one ring span after its anchor bit arrives.
Placement place(const Traffic& traffic, const Impairment& impairment) {
    Placement p;
    const bool dsc = traffic.mode == BenchMode::VhfDsc || traffic.mode == BenchMode::HfDsc;
    const bool vhf = traffic.mode == BenchMode::VhfDsc;
    // DSC: one ring span and a margin from one phasing sequence to the next,
    // so that no decode attempt sees two calls.  NAVTEX and DGPS: a short
    // pause (their lines are told apart by time and content).
    const double minGap = vhf ? 0.2 : (traffic.mode == BenchMode::Navtex ? 1.0 : 0.5);
    const double margin = vhf ? 0.1 : 0.5;
    std::vector<double> firstDecode;
    std::vector<double> lastDecode;
    double cursor = kLeadIn;
    // Starts far in the past so the DSC spacing rule cannot delay the first item.
    double previousAnchor = -1e9;
    for (const SentItem& item : traffic.items) {
        const double baud = item.params.baud * (1.0 + impairment.rateError);
        double start = p.starts.empty() ? cursor : cursor + minGap;
        // This pushes the start back until the item's phasing anchor comes at least ringSpan +
        // margin after the previous anchor. For example, with the previous anchor at 2.0 s, a span
        // R and a 0.5 s margin, this anchor lands at or after 2.5 + R.
        if (dsc)
            start = std::max(
                start, previousAnchor + traffic.ringSpan + margin - item.firstAnchorBit / baud);
        p.starts.push_back(start);
        firstDecode.push_back(start + item.firstAnchorBit / baud + traffic.ringSpan);
        lastDecode.push_back(start + item.lastAnchorBit / baud + traffic.ringSpan);
        previousAnchor = start + item.firstAnchorBit / baud;
        cursor = start + static_cast<double>(item.bits.size()) / baud;
    }
    // For n items this produces n-1 midpoints between one item's last decode and the next item's
    // first decode; the end time is appended after them.
    for (std::size_t k = 0; k + 1 < p.starts.size(); ++k)
        p.boundaries.push_back(0.5 * (lastDecode[k] + firstDecode[k + 1]));
    // The audio ends 1 s after the later of the last bit and the last expected decode. With no
    // items it ends at the lead-in.
    const double end = lastDecode.empty() ? cursor : std::max(cursor, lastDecode.back()) + 1.0;
    p.boundaries.push_back(end);
    p.duration = end;
    return p;
}

// Clean and FM channels add no noise on the timeline, so the FM channel's CNR alone sets their
// noise. Signal power is 0.5·A², the mean power of a sinusoid of peak A: 0.045 for A = 0.3.
TrafficAudio::TrafficAudio(const Traffic& traffic, const Impairment& impairment,
                           const Channel& channel) {
    sg::NoiseOptions noise;
    noise.shape = channel.kind == Channel::Kind::ReceiverNoise ? sg::NoiseShape::Receiver
                                                               : sg::NoiseShape::None;
    noise.snrDb = channel.db;
    noise.signalPower = 0.5 * kAmplitude * kAmplitude;
    noise.seed = channel.seed;
    timeline_ = std::make_unique<sg::Timeline>(noise);
    const Placement p = place(traffic, impairment);
    for (std::size_t k = 0; k < traffic.items.size(); ++k) {
        const SentItem& item = traffic.items[k];
        timeline_->add(sg::FskSignal(item.bits, impaired(item.params, impairment)), p.starts[k]);
    }
    timeline_->setDuration(p.duration);
    std::size_t lag = 0;
    if (channel.kind == Channel::Kind::Fm) {
        sg::FmChannelOptions fo;
        fo.cnrDb = channel.db;
        fo.seed = channel.seed;
        fm_ = std::make_unique<sg::FmChannel>(fo);
        lag = fm_->latency();
    }
    for (double b : p.boundaries)
        boundaries_.push_back(static_cast<std::int64_t>(std::llround(b * sg::kSampleRate)) +
                              static_cast<std::int64_t>(lag));
    // The final boundary is replaced by the exact sample total, so no rounding can leave trailing
    // samples outside the last item.
    boundaries_.back() = timeline_->sampleCount() + static_cast<std::int64_t>(lag);
}

// SNR 0 dB against the nominal signal power makes the noise power 0.045. No items are added, so
// boundaries_ stays empty.
TrafficAudio::TrafficAudio(double seconds, std::uint64_t seed) {
    sg::NoiseOptions noise;
    noise.shape = sg::NoiseShape::Receiver;
    noise.snrDb = 0.0;
    noise.signalPower = 0.5 * kAmplitude * kAmplitude;
    noise.seed = seed;
    timeline_ = std::make_unique<sg::Timeline>(noise);
    timeline_->setDuration(seconds);
}

TrafficAudio::~TrafficAudio() = default;

// With an FM channel the output runs past the timeline by the channel latency, so callers should
// read until this total.
std::int64_t TrafficAudio::sampleCount() const {
    return timeline_->sampleCount() +
           (fm_ ? static_cast<std::int64_t>(fm_->latency()) : std::int64_t{0});
}

// Returns the number of samples written. With FM, the tail past the timeline's end is zero-filled
// and processed in place, and the full `count` is always reported, so the end must be judged by
// sampleCount().
std::size_t TrafficAudio::renderNext(float* out, std::size_t count) {
    std::size_t got = timeline_->renderNext(out, count);
    if (fm_) {
        // Run the channel on past the end by its delay, on silence.
        if (got < count) std::fill(out + got, out + count, 0.0f);
        fm_->process(out, out, count);
        got = count;
    }
    return got;
}

}  // namespace selvane::bench
