// DGPS from receiver audio to lines: generated MSK audio through the
// demodulator bank into the DGPS decoder, at 100 and 200 bit/s and with both
// rates running, in measured receiver noise, and real RTCM streams recorded
// from receivers compared frame by frame with an independent decoder's
// reading of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/message_store.h"
#include "core/settings.h"
#include "demod/demodulator_bank.h"
#include "dgps/dgps_decoder.h"
#include "platform/fakes/fake_clock.h"
#include "platform/paths.h"
#include "rtcm_test_support.h"
#include "siggen/dsp.h"
#include "siggen/rtcm.h"
#include "siggen/timeline.h"
#include "siggen/wav.h"

namespace selvane::dgps {
namespace {

namespace sg = siggen;
namespace fs = std::filesystem;

constexpr double kLead = 0.3;  // seconds of silence before the signal

// Alternating bits after the frames push them through the 1000-bit ring.
std::vector<std::uint8_t> withTail(std::vector<std::uint8_t> bits) {
    for (int i = 0; i < 1010; ++i) bits.push_back(static_cast<std::uint8_t>(i & 1));
    return bits;
}

std::vector<float> mskAudio(const std::vector<std::uint8_t>& bits, double rate,
                            const sg::NoiseOptions& noise = {}, double subcarrier = 1700.0) {
    sg::Timeline t(noise);
    t.add(sg::FskSignal(bits, sg::mskTones(rate, subcarrier)), kLead);
    t.setDuration(kLead + static_cast<double>(bits.size()) / rate + 0.1);
    return t.renderAll();
}

// The chain of one test: the demodulator bank calling the DGPS decoder.
class ChainHolder {
  public:
    explicit ChainHolder(int dgpsBaud) : decoder(settings, rings, store, outputs, clock) {
        init(dgpsBaud);
    }
    ChainHolder(int dgpsBaud, const platform::ProgramPaths& paths)
        : decoder(settings, rings, store, outputs, clock, paths) {
        init(dgpsBaud);
    }
    void play(const std::vector<float>& audio) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(audio.size());
        for (float x : audio) bytes.push_back(sg::toUnsigned8(x));
        for (std::size_t at = 0; at < bytes.size(); at += 48000) {
            const std::size_t n = std::min<std::size_t>(48000, bytes.size() - at);
            bank.process(core::DemodEntry::Dgps, bytes.data() + at, n);
        }
    }

    core::Settings settings;
    core::DecoderRings rings;
    core::MessageStore store;
    test::RecordingOutputs outputs;
    platform::FakeClock clock{1'700'000'000};
    DgpsDecoder decoder;
    demod::DemodulatorBank bank{settings, rings, decoder};
    std::vector<std::string> lines;

  private:
    void init(int dgpsBaud) {
        settings.VHFflag = 0;
        settings.DgpsFlag = 1;
        settings.DgpsBaud = dgpsBaud;
        settings.Subcarrier = 1700.0;
        bank.resetForStart();
        store.setCommitListener(
            [this](const std::string& line, core::MessageStore::Layout) { lines.push_back(line); });
    }
};

// What a transmission of these messages must give in the log, header fields
// taken from the generator's frames.
std::vector<std::string> expectedHeaders(const sg::RtcmBurst& burst, const char* rate) {
    std::vector<std::string> out;
    for (const sg::RtcmFrame& f : burst.frames) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "Station ID %03d;%s;msg typ %02d;tim %05.2f;seq %d;len %d;health %d;[%s]",
                      f.header.station, f.header.station == 301 ? "[Hoek van Holland]" : "",
                      f.header.type, f.header.zcount / 100.0, f.header.sequence,
                      static_cast<int>(f.data.size()), f.header.health, rate);
        out.push_back(buf);
    }
    return out;
}

std::vector<std::string> logHeaders(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& l : log) {
        if (l.rfind("Station ID", 0) != 0) continue;
        out.push_back(l.substr(0, l.find("bps]") + 4));
    }
    return out;
}

std::vector<sg::RtcmMessage> sampleMessages() {
    const sg::Ecef e = sg::geodeticToEcef(51.978, 4.1234, 48.0);
    sg::RtcmBeacon b1;
    b1.lat = 51.98;
    b1.lon = 4.12;
    b1.rangeKm = 200;
    b1.frequencyKHz = 287.5;
    b1.station = 301;
    b1.bitRate = 200;
    sg::RtcmBeacon b2 = b1;
    b2.lat = -33.5;
    b2.lon = -70.6;
    b2.station = 12;
    b2.bitRate = 100;
    b2.health = 2;
    sg::RtcmCorrection c;
    c.prn = 7;
    c.prc = -3.5;
    return {{3, sg::rtcmType3(e.x, e.y, e.z)},
            {7, sg::rtcmType7({b1, b2})},
            {16, sg::rtcmType16("RDF BEACON TEST")},
            {9, sg::rtcmType1or9({c})}};
}

fs::path makeDataDir() {
    const fs::path dir = fs::temp_directory_path() / ("selvane-dgps-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "dgpsstn.txt") << "301, Hoek van Holland\n12,Punta Angeles\n";
    return dir;
}

struct RateCase {
    int dgpsBaud;
    double bitRate;
    const char* label;
    bool coherent = false;  // DgpsSoftReceiver
};

class DgpsRoundTrip : public ::testing::TestWithParam<RateCase> {};

TEST_P(DgpsRoundTrip, EveryFrameBecomesItsLines) {
    const RateCase& c = GetParam();
    const fs::path dir = makeDataDir();
    platform::ProgramPaths paths;
    paths.dataDir = dir.string() + "/";
    ChainHolder chain(c.dgpsBaud, paths);
    chain.settings.DgpsSoftReceiver = c.coherent ? 1 : 0;
    fs::remove_all(dir);

    sg::RtcmBurstOptions o;
    o.bitRate = c.bitRate;
    o.station = 301;
    o.zcountSeconds = 1234.2;
    o.sequence = 6;
    o.health = 1;
    const sg::RtcmBurst burst = sg::rtcmBurst(sampleMessages(), o);
    chain.play(mskAudio(withTail(burst.bits), c.bitRate));

    EXPECT_EQ(logHeaders(chain.outputs.log), expectedHeaders(burst, c.label));
    // Header 3, its position, header 7, two beacons,
    // header 16, its text, header 9.
    ASSERT_EQ(chain.lines.size(), 8U);
    const std::string stamp = " [23-11-14 22:13:20]";
    {
        const std::size_t at = 0;
        EXPECT_EQ(chain.lines[at + 1],
                  "  Coord ID 301 [Hoek van Holland] N51.978000 E4.123400" + stamp);
        EXPECT_EQ(chain.lines[at + 3],
                  " Beacon ID 301 [Hoek van Holland] N51.979065 E4.119873 287.5kHz 200km 200bps "
                  "MSK Asyn --- Bcn OK" +
                      stamp);
        EXPECT_EQ(chain.lines[at + 4],
                  " Beacon ID 012 [Punta Angeles] S33.500061 W70.598145 287.5kHz 200km 100bps MSK "
                  "Asyn --- No inf" +
                      stamp);
        EXPECT_EQ(chain.lines[at + 6], "Special: RDF BEACON TEST" + stamp);
    }
    EXPECT_EQ(chain.decoder.rateText(), c.label);
}

INSTANTIATE_TEST_SUITE_P(Rates, DgpsRoundTrip,
                         ::testing::Values(RateCase{0, 100.0, "100bps"},
                                           RateCase{1, 200.0, "200bps"},
                                           RateCase{2, 100.0, "100bps"},
                                           RateCase{2, 200.0, "200bps"},
                                           RateCase{0, 100.0, "100bps", true},
                                           RateCase{1, 200.0, "200bps", true},
                                           RateCase{2, 100.0, "100bps", true},
                                           RateCase{2, 200.0, "200bps", true}));

TEST(DgpsChain, WrongRateFindsNothing) {
    ChainHolder chain(0);
    sg::RtcmBurstOptions o;
    o.bitRate = 200.0;
    const sg::RtcmBurst burst = sg::rtcmBurst(sampleMessages(), o);
    chain.play(mskAudio(withTail(burst.bits), 200.0));
    EXPECT_TRUE(chain.lines.empty());
}

TEST(DgpsChain, ADamagedDataWordGivesOneHeaderLineAndNoBody) {
    ChainHolder chain(1);
    sg::RtcmBurstOptions o;
    o.bitRate = 200.0;
    o.station = 300;
    const sg::RtcmBurst burst = sg::rtcmBurst(sampleMessages(), o);
    auto bits = burst.bits;
    // Frame 2 is the type 16 text: one bit of its first data word.
    ASSERT_EQ(burst.frames[2].header.type, 16);
    bits[burst.frameStarts[2] + 60 + 11] ^= 1U;
    chain.play(mskAudio(withTail(bits), 200.0));
    EXPECT_EQ(logHeaders(chain.outputs.log), expectedHeaders(burst, "200bps"));
    for (const std::string& l : chain.lines) EXPECT_EQ(l.find("Special"), std::string::npos) << l;
    EXPECT_EQ(chain.lines.size(), 7U);
}

// Receiver noise (flat 300..3300 Hz) at a signal-to-noise ratio measured on
// the rendered audio; every frame must come through.
TEST(DgpsChain, DecodesInMeasuredNoise) {
    for (double rate : {100.0, 200.0}) {
        SCOPED_TRACE(rate);
        sg::RtcmBurstOptions o;
        o.bitRate = rate;
        o.station = 44;
        o.repeat = 2;
        const sg::RtcmBurst burst = sg::rtcmBurst(sampleMessages(), o);
        const auto bits = withTail(burst.bits);
        sg::NoiseOptions noise;
        noise.shape = sg::NoiseShape::Receiver;
        noise.snrDb = 3.0;
        noise.seed = 17;
        const std::vector<float> noisy = mskAudio(bits, rate, noise);
        const std::vector<float> clean = mskAudio(bits, rate);
        double ps = 0.0;
        double pn = 0.0;
        const std::size_t from = static_cast<std::size_t>(kLead * 48000.0) + 100;
        for (std::size_t i = from; i + 100 < clean.size(); ++i) {
            ps += static_cast<double>(clean[i]) * clean[i];
            const double n = static_cast<double>(noisy[i]) - clean[i];
            pn += n * n;
        }
        const double snr = 10.0 * std::log10(ps / pn);
        std::printf("measured SNR in 3 kHz at %.0f bit/s: %.2f dB\n", rate, snr);
        EXPECT_NEAR(snr, 3.0, 0.5);

        ChainHolder chain(rate == 100.0 ? 0 : 1);
        chain.play(noisy);
        EXPECT_EQ(logHeaders(chain.outputs.log),
                  expectedHeaders(burst, rate == 100.0 ? "100bps" : "200bps"));
        EXPECT_EQ(chain.lines.size(), 16U);
    }
}

// Weak signals: the coherent receiver against the differential one on the
// same audio, counted by the body lines of frames whose every word came
// through (four for each round of the sample frames: a position, two
// beacons and a text). The coherent receiver is within about 0.5 dB of the
// ideal one here, the differential one some 3.5 dB.
struct WeakCase {
    double rate;
    double snr;        // dB in 3 kHz
    double offset;     // Hz
    int repeat;        // of the four sample frames
    int coherentMin;      // body lines of the coherent receiver, at least
    int differentialMax;  // and of the differential one, at most
};

class DgpsWeak : public ::testing::TestWithParam<WeakCase> {};

TEST_P(DgpsWeak, CoherentReceiverKeepsTheFramesTheDifferentialOneLoses) {
    const WeakCase& c = GetParam();
    sg::RtcmBurstOptions o;
    o.bitRate = c.rate;
    o.station = 44;
    o.repeat = c.repeat;
    const sg::RtcmBurst burst = sg::rtcmBurst(sampleMessages(), o);
    sg::NoiseOptions noise;
    noise.shape = sg::NoiseShape::Receiver;
    noise.snrDb = c.snr;
    noise.seed = 5;
    const std::vector<float> audio =
        mskAudio(withTail(burst.bits), c.rate, noise, 1700.0 + c.offset);
    const auto wholeFrames = [&](bool coherent) {
        ChainHolder chain(c.rate == 100.0 ? 0 : 1);
        chain.settings.DgpsSoftReceiver = coherent ? 1 : 0;
        chain.play(audio);
        int bodies = 0;
        for (const std::string& l : chain.lines) bodies += l.rfind("Station ID", 0) != 0 ? 1 : 0;
        return bodies;
    };
    const int sent = 4 * c.repeat;
    const int coherent = wholeFrames(true);
    const int differential = wholeFrames(false);
    std::printf("%.0f bit/s at %.1f dB, %+.0f Hz: %d of %d body lines (differential %d)\n",
                c.rate, c.snr, c.offset, coherent, sent, differential);
    EXPECT_GE(coherent, c.coherentMin);
    EXPECT_LE(coherent, sent);
    EXPECT_LE(differential, c.differentialMax);
}

INSTANTIATE_TEST_SUITE_P(Rates, DgpsWeak,
                         ::testing::Values(WeakCase{100.0, -4.5, 0.0, 6, 23, 18},
                                           WeakCase{200.0, -1.5, 0.0, 6, 23, 19},
                                           WeakCase{100.0, -2.0, 10.0, 6, 20, 4},
                                           WeakCase{200.0, -1.5, -10.0, 6, 21, 12}));

// ---- Real streams against an independent decoder ----

struct ChkFrame {
    int type = 0, station = 0, zcount = 0, seq = 0, length = 0, health = 0;
    double x = NAN, y = NAN, z = NAN;
    std::string message;
    bool hasMessage = false;
};

double jsonNumber(const std::string& line, const std::string& key) {
    const auto at = line.find("\"" + key + "\":");
    if (at == std::string::npos) return NAN;
    return std::stod(line.substr(at + key.size() + 3));
}

std::vector<ChkFrame> readChk(const std::string& name) {
    std::ifstream in(std::string(SELVANE_TEST_DATA_DIR) + "/rtcm2/" + name);
    std::vector<ChkFrame> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("\"class\":\"RTCM2\"") == std::string::npos) continue;
        ChkFrame f;
        f.type = static_cast<int>(jsonNumber(line, "type"));
        f.station = static_cast<int>(jsonNumber(line, "station_id"));
        f.zcount = static_cast<int>(std::lround(jsonNumber(line, "zcount") / 0.6));
        f.seq = static_cast<int>(jsonNumber(line, "seqnum"));
        f.length = static_cast<int>(jsonNumber(line, "length"));
        f.health = static_cast<int>(jsonNumber(line, "station_health"));
        if (f.type == 3) {
            f.x = jsonNumber(line, "x");
            f.y = jsonNumber(line, "y");
            f.z = jsonNumber(line, "z");
        }
        const auto m = line.find("\"message\":\"");
        if (m != std::string::npos) {
            f.hasMessage = true;
            for (std::size_t i = m + 11; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                f.message.push_back(line[i]);
            }
        }
        out.push_back(f);
    }
    return out;
}

// A frame as Selvane's log lines show it.
struct SeenFrame {
    int type = 0, station = 0, zcount = 0, seq = 0, length = 0, health = 0;
    double lat = NAN, lon = NAN;
    std::string special;
    bool hasSpecial = false;
};

std::vector<SeenFrame> seenFrames(const std::vector<std::string>& log) {
    std::vector<SeenFrame> out;
    for (const std::string& l : log) {
        SeenFrame f;
        double tim = 0;
        char ns = 0, ew = 0;
        double a = 0, b = 0;
        int id = 0;
        if (std::sscanf(l.c_str(), "Station ID %d;", &f.station) == 1) {
            const auto t = l.find(";msg typ ");
            if (t == std::string::npos) continue;
            EXPECT_EQ(std::sscanf(l.c_str() + t, ";msg typ %d;tim %lf;seq %d;len %d;health %d",
                                  &f.type, &tim, &f.seq, &f.length, &f.health),
                      5)
                << l;
            f.zcount = static_cast<int>(std::lround(tim * 100.0));
            out.push_back(f);
        } else if (std::sscanf(l.c_str(), "  Coord ID %d;;%c%lf;%c%lf", &id, &ns, &a, &ew, &b) ==
                   5) {
            if (out.empty()) continue;
            out.back().lat = ns == 'S' ? -a : a;
            out.back().lon = ew == 'W' ? -b : b;
        } else if (l.rfind("Special: ", 0) == 0) {
            if (out.empty()) continue;
            out.back().hasSpecial = true;
            out.back().special = l.substr(9, l.find(";[") - 9);
        }
    }
    return out;
}

// Iterative WGS-84 inversion, independent of the closed form under test.
void ecefToLatLon(double x, double y, double z, double* lat, double* lon) {
    const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2.0 - f);
    const double p = std::hypot(x, y);
    double phi = std::atan2(z, p * (1.0 - e2));
    for (int i = 0; i < 10; ++i) {
        const double n = a / std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi));
        const double h = p / std::cos(phi) - n;
        phi = std::atan2(z, p * (1.0 - e2 * n / (n + h)));
    }
    *lat = phi * 180.0 / sg::kPi;
    *lon = std::atan2(y, x) * 180.0 / sg::kPi;
}

struct RealCase {
    const char* file;
    double rate;
    std::size_t maxBits;  // a cut of the stream, for run time
    std::size_t compared, missing, extra;
};

class RealStreams : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealStreams, FramesAgreeWithTheIndependentDecodes) {
    const RealCase& c = GetParam();
    std::ifstream in(std::string(SELVANE_TEST_DATA_DIR) + "/rtcm2/" + c.file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    // '#' comment lines at the start are not part of the stream.
    std::size_t skip = 0;
    while (skip < bytes.size() && bytes[skip] == '#') {
        while (skip < bytes.size() && bytes[skip] != '\n') ++skip;
        ++skip;
    }
    bytes.erase(bytes.begin(),
                bytes.begin() + static_cast<std::ptrdiff_t>(std::min(skip, bytes.size())));
    std::vector<std::uint8_t> bits = sg::bitsFromSixOfEight(bytes);
    ASSERT_GT(bits.size(), 1000U);
    if (bits.size() > c.maxBits) bits.resize(c.maxBits);
    // Frames the generator's own scan finds in the cut, whole ones only.
    std::size_t whole = 0;
    for (const sg::FoundRtcmFrame& f : sg::findRtcmFrames(bits))
        if (f.badWords == 0) ++whole;

    ChainHolder chain(c.rate == 100.0 ? 0 : 1);
    std::vector<std::uint8_t> lead;
    for (int i = 0; i < 40; ++i) lead.push_back(static_cast<std::uint8_t>(i & 1));
    lead.insert(lead.end(), bits.begin(), bits.end());
    chain.play(mskAudio(withTail(lead), c.rate));
    const std::vector<SeenFrame> seen = seenFrames(chain.outputs.log);
    const std::vector<ChkFrame> chk = readChk(std::string(c.file) + ".chk");
    ASSERT_FALSE(seen.empty());

    // The independent decodes begin a few frames into some streams; align on
    // the first frame both have.
    auto same = [](const SeenFrame& s, const ChkFrame& k) {
        return s.station == k.station && s.type == k.type && s.zcount == k.zcount &&
               s.seq == k.seq && s.length == k.length && s.health == k.health;
    };
    std::size_t k0 = 0;
    std::size_t s0 = 0;
    bool aligned = false;
    for (s0 = 0; s0 < seen.size() && !aligned; ++s0)
        for (k0 = 0; k0 < chk.size() && k0 < 10; ++k0)
            if (same(seen[s0], chk[k0])) {
                aligned = true;
                break;
            }
    ASSERT_TRUE(aligned);
    --s0;
    // Walk both lists; a frame of one that the other lacks is reported.
    std::size_t compared = 0, positions = 0, texts = 0, missing = 0, extra = 0;
    std::size_t si = s0;
    std::vector<std::size_t> pendingMisses;
    for (std::size_t ki = k0; ki < chk.size(); ++ki) {
        const ChkFrame& k = chk[ki];
        std::size_t found = si;
        while (found < seen.size() && found < si + 4 && !same(seen[found], k)) ++found;
        if (found >= seen.size() || found >= si + 4) {
            // Counted once a later frame matches; frames behind the cut are not.
            pendingMisses.push_back(ki);
            continue;
        }
        for (std::size_t m : pendingMisses)
            std::printf(
                "  independent frame %zu (station %d type %d zcount %d seq %d) not decoded\n", m,
                chk[m].station, chk[m].type, chk[m].zcount, chk[m].seq);
        missing += pendingMisses.size();
        pendingMisses.clear();
        for (; si < found; ++si) {
            ++extra;
            std::printf("  extra frame: station %d type %d zcount %d seq %d len %d\n",
                        seen[si].station, seen[si].type, seen[si].zcount, seen[si].seq,
                        seen[si].length);
        }
        const SeenFrame& sf = seen[si++];
        ++compared;
        if (k.type == 3) {
            double lat = 0, lon = 0;
            ecefToLatLon(k.x, k.y, k.z, &lat, &lon);
            const double metresPerDegree = 111320.0;
            EXPECT_LT(std::fabs(sf.lat - lat) * metresPerDegree, 1.0) << "frame " << ki;
            EXPECT_LT(std::fabs(sf.lon - lon) * metresPerDegree * std::cos(lat * sg::kPi / 180.0),
                      1.0)
                << "frame " << ki;
            ++positions;
        }
        if (k.hasMessage) {
            EXPECT_TRUE(sf.hasSpecial);
            EXPECT_EQ(sf.special, k.message) << "frame " << ki;
            ++texts;
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (i >= s0 && i < si) continue;
        std::printf("  ours only: station %d type %d zcount %d seq %d len %d health %d\n",
                    seen[i].station, seen[i].type, seen[i].zcount, seen[i].seq, seen[i].length,
                    seen[i].health);
    }
    std::printf(
        "%s at %.0f bit/s: %zu frames decoded, %zu whole frames found by the generator's "
        "scan, %zu independent decodes, %zu compared (%zu positions, %zu texts), %zu "
        "missing, %zu extra, decodes before the first common frame: ours %zu, theirs %zu\n",
        c.file, c.rate, seen.size(), whole, chk.size(), compared, positions, texts, missing, extra,
        s0, k0);
    EXPECT_EQ(missing, c.missing);
    EXPECT_EQ(extra, c.extra);
    EXPECT_EQ(compared, c.compared);
}

INSTANTIATE_TEST_SUITE_P(
    Gpsd, RealStreams,
    ::testing::Values(RealCase{"daemon-naujoks-rtcm2.log", 200.0, 30000, 58, 0, 0},
                      RealCase{"daemon-rtcm2.bend.log", 200.0, 15000, 33, 0, 0},
                      RealCase{"sample.rtcm2", 200.0, 8000, 39, 0, 0},
                      RealCase{"daemon-rtcm2.log", 100.0, 10000, 5, 0, 0}));

}  // namespace
}  // namespace selvane::dgps
