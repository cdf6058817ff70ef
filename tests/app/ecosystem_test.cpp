// The program beside the programs its users run it with, each of them real:
// SDR audio through a pipe and by UDP, NMEA 0183 to a UDP listener, JSON lines
// read by a JSON parser, MQTT through a mosquitto broker to mosquitto_sub,
// and the RTCM stream read by gpsd's gpsdecode.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>
#include <map>
#include <thread>

#include "run_support.h"

namespace selvane::app::test {
namespace {

const char* const kSamples[] = {"vhf-routine-and-distress", "hf-individual-call",
                                "navtex-navigational-warning", "dgps-station-and-almanac"};

int freePort(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A socket of the test's own, on 127.0.0.1 (port 0: any).
int boundSocket(int type, int port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (type == SOCK_STREAM) ::listen(fd, 1);
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

int portOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();  // gpsdecode ends lines with CR LF
        out.push_back(l);
    }
    return out;
}

class Ecosystem : public ::testing::Test {
  protected:
    Ecosystem() {
        dir = fs::temp_directory_path() /
              ("selvane-eco-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        for (const auto& e : fs::directory_iterator(samplesDir() / "data"))
            fs::copy_file(e.path(), dir / "data" / e.path().filename());
    }
    ~Ecosystem() override { fs::remove_all(dir); }

    std::vector<std::string> selvane(const std::string& mode, std::vector<std::string> more) {
        std::vector<std::string> a = {SELVANE_BINARY,      "--headless", "--config-dir",
                                      (dir / "config").string(), "--data-dir",
                                      (dir / "data").string(),   "--mode",     mode};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    static std::string expected(const std::string& sample) {
        return slurp(samplesDir() / (sample + ".expected"));
    }
    static std::string modeOf(const std::string& sample) { return sample.substr(0, sample.find('-')); }

    // One line per JSON object, as Python's json module reads it: the mode,
    // the text, then the fields asked for ("dsc.self" ...) joined by "|".
    std::vector<std::string> parsedJson(const std::string& jsonLines,
                                        const std::string& fields) {
        const fs::path file = dir / "lines.json";
        std::ofstream(file, std::ios::binary) << jsonLines;
        Child py({"python3", "-c",
                  "import json,sys,datetime\n"
                  "for raw in open(sys.argv[1], encoding='utf-8'):\n"
                  "  o = json.loads(raw)\n"
                  "  datetime.datetime.strptime(o['time'], '%Y-%m-%dT%H:%M:%SZ')\n"
                  "  out = [o['mode'], o['text']]\n"
                  "  for f in sys.argv[2].split():\n"
                  "    v = o\n"
                  "    for k in f.split('.'): v = v.get(k, '') if isinstance(v, dict) else ''\n"
                  "    out.append(str(v))\n"
                  "  print('|'.join(out))\n",
                  file.string(), fields});
        EXPECT_EQ(py.wait(), 0) << py.err();
        return lines(py.out());
    }

    fs::path dir;
};

TEST_F(Ecosystem, SamplesDecodeFromSdrAudioThroughAPipe) {
    for (const std::string sample : kSamples) {
        Child run(selvane(modeOf(sample), {"--input", "-", "--rate", "48000"}));
        run.write(samplePcm16(sample));
        run.closeInput();  // the end of the input ends the run
        ASSERT_EQ(run.wait(), 0) << run.err();
        EXPECT_EQ(maskStamps(run.out()), expected(sample)) << sample << "\n" << run.err();
    }
}

// The VHF sample at the lowest and highest rates SDR programs send: the
// test resamples it (a windowed-sinc low pass before taking every sixth
// sample; linear interpolation up) and the receiver resamples it back.
std::string resampled(const std::string& pcm48k, int rate) {
    std::vector<double> x(pcm48k.size() / 2);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<std::int16_t>(static_cast<unsigned char>(pcm48k[2 * i]) |
                                         (static_cast<unsigned char>(pcm48k[2 * i + 1]) << 8));
    std::vector<double> y;
    if (rate < 48000) {
        const int step = 48000 / rate, half = 60;
        const double cutoff = 0.45 / step;
        for (std::size_t n = 0; n < x.size(); n += static_cast<std::size_t>(step)) {
            double acc = 0;
            for (int k = -half; k <= half; ++k) {
                const long i = static_cast<long>(n) + k;
                if (i < 0 || i >= static_cast<long>(x.size())) continue;
                const double t = k == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * k) / (M_PI * k);
                acc += x[static_cast<std::size_t>(i)] * t * (0.54 + 0.46 * std::cos(M_PI * k / half));
            }
            y.push_back(acc);
        }
    } else {
        const int factor = rate / 48000;
        for (std::size_t i = 0; i + 1 < x.size(); ++i)
            for (int j = 0; j < factor; ++j) y.push_back(x[i] + (x[i + 1] - x[i]) * j / factor);
    }
    std::string out;
    for (double v : y) {
        const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
        out += static_cast<char>(s & 0xFF);
        out += static_cast<char>((s >> 8) & 0xFF);
    }
    return out;
}

TEST_F(Ecosystem, AudioAtOtherRatesIsResampled) {
    const std::string vhf = "vhf-routine-and-distress";
    for (const int rate : {8000, 192000}) {
        Child run(selvane("vhf", {"--input", "-", "--rate", std::to_string(rate)}));
        run.write(resampled(samplePcm16(vhf), rate));
        run.closeInput();
        ASSERT_EQ(run.wait(), 0) << run.err();
        EXPECT_EQ(maskStamps(run.out()), expected(vhf)) << rate << " Hz\n" << run.err();
    }
}

TEST_F(Ecosystem, SamplesDecodeFromUdpAudioAfterGarbage) {
    // All four at once, each on its own port, paced at 2.5 times real time.
    std::map<std::string, std::unique_ptr<Child>> runs;
    std::vector<std::thread> senders;
    for (const std::string sample : kSamples) {
        const int port = freePort(SOCK_DGRAM);
        auto& run = runs[sample] = std::make_unique<Child>(
            selvane(modeOf(sample), {"--input", "udp:127.0.0.1:" + std::to_string(port)}));
        ASSERT_TRUE(run->waitFor("processing live signals", 5000, true)) << run->err();
        senders.emplace_back([sample, port] {
            // A second more than a buffer past the end, so the last one fills.
            const std::string audio = samplePcm16(sample) + std::string(2 * 2 * 48000, '\0');
            const int fd = boundSocket(SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<std::uint16_t>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const auto send = [&](const char* p, std::size_t n) {
                ::sendto(fd, p, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            };
            send("odd", 3);
            const auto start = std::chrono::steady_clock::now();
            constexpr std::size_t kDatagram = 2048;
            for (std::size_t at = 0; at < audio.size(); at += kDatagram) {
                send(audio.data() + at, std::min(kDatagram, audio.size() - at));
                const double due = static_cast<double>(at) / 2 / 48000 / 2.5;
                std::this_thread::sleep_until(start + std::chrono::duration<double>(due));
            }
            ::close(fd);
        });
    }
    for (auto& t : senders) t.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (auto& [sample, run] : runs) {
        run->terminate();
        EXPECT_EQ(run->wait(), 0) << run->err();
        EXPECT_EQ(maskStamps(run->out()), expected(sample)) << sample << "\n" << run->err();
        EXPECT_NE(run->err().find("ignored a UDP datagram of 3 bytes"), std::string::npos)
            << run->err();
    }
}

TEST_F(Ecosystem, NmeaSentencesReachAUdpListener) {
    const int listener = boundSocket(SOCK_DGRAM, 0);
    const std::string nmea = "127.0.0.1:" + std::to_string(portOf(listener));
    for (const std::string sample : {kSamples[0], kSamples[2]}) {
        Child run(selvane(modeOf(sample),
                          {"--nmea", nmea, "--playback", (samplesDir() / (sample + ".wav")).string()}));
        ASSERT_EQ(run.wait(), 0) << run.err();
    }
    std::vector<std::string> got;
    char buf[256];
    for (ssize_t n; (n = ::recv(listener, buf, sizeof buf, 0)) > 0;) {
        got.emplace_back(buf, static_cast<std::size_t>(n));
        if (got.size() == 4) break;
    }
    ::close(listener);
    ASSERT_EQ(got.size(), 4U);
    // The two VHF calls: channel 6 asked for with an acknowledgement request,
    // and the flooding alert at 50 30 N 001 15 W, 14:32.
    EXPECT_EQ(got[0], "$CDDSC,20,2350123450,00,00,26,900006,,,,R,*21\r\n");
    EXPECT_EQ(got[1], "$CDDSC,12,2350123450,12,01,00,1503000115,1432,,,S,*2E\r\n");
    // The NAVTEX warning in two sentences; only its time of receipt varies.
    EXPECT_EQ(got[2].substr(0, 24), "$CRNRX,002,001,00,EA12,2");
    EXPECT_NE(got[2].find(",54,0,A,WZ 1234^0D^0ADOVER STRAI*"), std::string::npos) << got[2];
    EXPECT_EQ(got[3], "$CRNRX,002,002,00,,,,,,,,,,T.^0D^0ABUOY 51-02.4N 001-45.0E UNLIT.*7A\r\n");
}

TEST_F(Ecosystem, JsonLinesOfEveryModeParseWithTheirFields) {
    const char* const fields =
        "dsc.format dsc.self dsc.destination dsc.eos dsc.position.lat navtex.station "
        "navtex.subject navtex.number dgps.station dgps.type dgps.z_count dgps.position.lon";
    std::vector<std::string> all;
    for (const std::string sample : kSamples) {
        Child run(selvane(modeOf(sample),
                          {"--json", "--playback", (samplesDir() / (sample + ".wav")).string()}));
        ASSERT_EQ(run.wait(), 0) << run.err();
        const std::vector<std::string> parsed = parsedJson(run.out(), fields);
        // The texts are the lines of the text stream, the empty one left out.
        std::string texts;
        for (const std::string& p : parsed) texts += p.substr(p.find('|') + 1, p.find('|', p.find('|') + 1) - p.find('|') - 1) + "\n";
        std::string text = expected(sample);
        if (text.rfind("\n", 0) == 0) text.erase(0, 1);
        EXPECT_EQ(maskStamps(texts), text) << sample;
        for (const std::string& p : parsed) all.push_back(maskStamps(p));
    }
    const std::string stamp = " [YY-MM-DD hh:mm:ss]";
    EXPECT_EQ(all, (std::vector<std::string>{
        "VHF DSC|MRSC Shetland-GBR (routine) from 235012345-GBR  F3 ch06VHF/no freq REQ" + stamp + "|120|235012345|002320001|117||||||||",
        "VHF DSC|DISTRESS (distress) from 235012345-GBR flooding N50° 30' W001° 15'  14:32UTC  F3 EOS" + stamp + "|112|235012345||127|50.5|||||||",
        "MF/HF DSC|MRSC Shetland-GBR (routine) from 235012345-GBR  J3 02057.0kHz/02057.0kHz REQ" + stamp + "|120|235012345|002320001|117||||||||",
        "NAVTEX|ZCZC||||||E|A|12||||",
        "NAVTEX|EA12 Niton (Great Britain) (Navigational warning)||||||E|A|12||||",
        "NAVTEX|WZ 1234||||||E|A|12||||",
        "NAVTEX|DOVER STRAIT.||||||E|A|12||||",
        "NAVTEX|BUOY 51-02.4N 001-45.0E UNLIT.||||||E|A|12||||",
        "NAVTEX|NNNN||||||E|A|12||||",
        "DGPS|Station ID 440  msg typ 03 tim 20.58 seq 0 len 4 health 0" + stamp + "|||||||||440|3|2058|",
        "DGPS|  Coord ID 440  N50.576300 W2.452100" + stamp + "|||||||||440|3|2058|-2.4521",
        "DGPS|Station ID 440  msg typ 07 tim 20.61 seq 1 len 6 health 0" + stamp + "|||||||||440|7|2061|",
        "DGPS| Beacon ID 440  N50.575562 W2.449951 287.5kHz 300km 100bps MSK Asyn --- Bcn OK" + stamp + "|||||||||440|7|2061|-2.449951",
        "DGPS| Beacon ID 441  N51.377563 E1.417236 310.5kHz 250km 100bps MSK Asyn --- Bcn OK" + stamp + "|||||||||440|7|2061|1.417236",
    }));
}

TEST_F(Ecosystem, MqttSubscriberGetsTheLinesAndTheReceiverOutlivesTheBroker) {
    const int port = freePort(SOCK_STREAM);
    const fs::path conf = dir / "mosquitto.conf";
    std::ofstream(conf) << "listener " << port << " 127.0.0.1\nallow_anonymous true\n"
                        << "persistence false\n";
    const auto broker = [&] {
        auto b = std::make_unique<Child>(std::vector<std::string>{"/usr/sbin/mosquitto", "-c", conf.string()});
        EXPECT_TRUE(b->waitFor("running", 5000, true)) << b->err();
        return b;
    };
    const auto subscriber = [&] {
        auto s = std::make_unique<Child>(std::vector<std::string>{
            "mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", "coast/#", "-v", "-q", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return s;
    };
    auto mosquitto = broker();
    auto sub = subscriber();
    Child run(selvane("vhf", {"--input", "-", "--mqtt",
                              "mqtt://127.0.0.1:" + std::to_string(port) + "/coast"}));
    const std::string audio = samplePcm16(kSamples[0]) + std::string(2 * 48000 * 2, '\0');
    run.write(audio);
    EXPECT_TRUE(sub->waitFor("coast/vhf-dsc {\"mode\":\"VHF DSC\"", 10000)) << run.err();
    EXPECT_TRUE(sub->waitFor("\"nature\":101", 10000));

    // The broker goes away; the calls decoded meanwhile wait for its return.
    sub->terminate();  // (it would reconnect and get them too)
    sub->wait();
    EXPECT_EQ(lines(sub->out()).size(), 2U) << sub->out();
    mosquitto->terminate();
    mosquitto->wait();
    ASSERT_TRUE(run.waitFor("MQTT: lost the broker", 10000, true)) << run.err();
    run.write(audio);
    for (int i = 0; i < 100 && lines(run.out()).size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(lines(run.out()).size(), 4U) << run.err();
    mosquitto = broker();
    auto sub2 = subscriber();
    EXPECT_TRUE(sub2->waitFor("\"nature\":101", 20000)) << run.err();
    EXPECT_EQ(lines(sub2->out()).size(), 2U) << sub2->out();
    run.closeInput();
    EXPECT_EQ(run.wait(), 0);
    EXPECT_NE(run.err().find("MQTT: reconnected"), std::string::npos) << run.err();
    sub2->terminate();

    // A broker that refuses: said once, and the run goes on to its end.
    std::ofstream(conf) << "listener " << port << " 127.0.0.1\nallow_anonymous false\n";
    mosquitto->terminate();
    mosquitto->wait();
    mosquitto = broker();
    Child refused(selvane("vhf", {"--mqtt", "mqtt://127.0.0.1:" + std::to_string(port),
                                  "--playback", (samplesDir() / (std::string(kSamples[0]) + ".wav")).string()}));
    EXPECT_EQ(refused.wait(), 0);
    EXPECT_EQ(maskStamps(refused.out()), expected(kSamples[0]));
    EXPECT_NE(refused.err().find("refused the connection"), std::string::npos) << refused.err();
    EXPECT_NE(refused.err().find("2 messages not acknowledged"), std::string::npos) << refused.err();
    mosquitto->terminate();
}

// DGPS frames of a type the display filter hides (9) before and after ones it
// shows (3, 16); the RTCM stream carries them all.
TEST_F(Ecosystem, RtcmClientsGetEveryFrameAsGpsdecodeReadsItAndTheFilteredStreamShowsEachLine) {
    const fs::path wav = dir / "dgps.wav";
    Child siggen({(fs::path(SELVANE_BINARY).parent_path() / "tools" / "siggen" / "selvane-siggen").string(),
                  "dgps", "--station", "300", "--zcount", "600", "--type9", "5,1.52,0.01,40",
                  "--type9", "12,-3.2,0.002,41", "--type3-latlon", "50.5763,-2.4521,52.0",
                  "--type16", "TEST TRANSMISSION", "--snr", "25", "--seed", "9", "-o", wav.string()});
    ASSERT_EQ(siggen.wait(), 0) << siggen.err();
    const std::string wavBytes = slurp(wav);
    std::string pcm;
    for (std::size_t i = wavBytes.find("data") + 8; i < wavBytes.size(); ++i) {
        const int v = (static_cast<unsigned char>(wavBytes[i]) - 128) * 256;
        pcm += static_cast<char>(v & 0xFF);
        pcm += static_cast<char>((v >> 8) & 0xFF);
    }

    const int port = freePort(SOCK_STREAM);
    Child run(selvane("dgps", {"--json", "--set", "DgpsType=1", "--input", "-", "--rtcm-server",
                               "127.0.0.1:" + std::to_string(port)}));
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = false;
    for (int i = 0; i < 100 && !connected; ++i) {
        connected = ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(connected);
    const std::string hello = "HELO selvane-test gpsd 3.22\r\nR\r\n";  // as gpsd's dgpsip greets
    ::send(client, hello.data(), hello.size(), 0);
    run.write(pcm);
    run.closeInput();
    std::string stream;
    char buf[512];
    for (ssize_t n; (n = ::recv(client, buf, sizeof buf, 0)) > 0;) stream.append(buf, static_cast<std::size_t>(n));
    ::close(client);
    ASSERT_EQ(run.wait(), 0) << run.err();

    // Every line is shown when it is written; each header that took a hidden
    // header's place says so.
    const std::vector<std::string> parsed = parsedJson(run.out(), "replaces_previous dgps.type dgps.z_count");
    ASSERT_EQ(parsed.size(), 6U) << run.out();
    const char* const shape[] = {"Station ID 300  msg typ 09||9|",    "Station ID 300  msg typ 09|True|9|",
                                 "Station ID 300  msg typ 03|True|3|", "  Coord ID 300||3|",
                                 "Station ID 300  msg typ 16||16|",   "Special: TEST TRANSMISSION||16|"};
    std::vector<std::string> zcounts;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        std::string p = parsed[i].substr(parsed[i].find('|') + 1);
        const std::size_t bar = p.find('|');
        const std::string text = p.substr(0, bar), rest = p.substr(bar);
        const std::string want = shape[i];
        EXPECT_EQ(text.substr(0, want.find('|')), want.substr(0, want.find('|'))) << parsed[i];
        EXPECT_EQ(rest.substr(0, rest.rfind('|') + 1), want.substr(want.find('|'))) << parsed[i];
        if (text.rfind("Station ID", 0) == 0) zcounts.push_back(rest.substr(rest.rfind('|') + 1));
    }

    // gpsdecode finds in the stream every frame, with its station, type and
    // Z-count (in seconds: 0.6 s units).
    const fs::path bytes = dir / "stream.rtcm2";
    std::ofstream(bytes, std::ios::binary) << stream;
    Child gpsdecode({"sh", "-c", "gpsdecode < \"$0\"", bytes.string()});
    ASSERT_EQ(gpsdecode.wait(), 0) << gpsdecode.err();
    const std::vector<std::string> decoded = parsedJson(
        [&] {  // gpsdecode's objects lack our mode and text: give them some
            std::string wrapped;
            for (const std::string& l : lines(gpsdecode.out()))
                wrapped += "{\"mode\":\"RTCM2\",\"time\":\"2000-01-01T00:00:00Z\",\"text\":\"\",\"o\":" + l + "}\n";
            return wrapped;
        }(),
        "o.class o.station_id o.type o.zcount");
    ASSERT_EQ(decoded.size(), 4U) << gpsdecode.out();
    const int types[] = {9, 9, 3, 16};
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const double seconds = std::stoi(zcounts[i]) * 0.6;
        char want[64];
        std::snprintf(want, sizeof want, "RTCM2||RTCM2|300|%d|%.1f", types[i], seconds);
        EXPECT_EQ(decoded[i], want);
    }
}

TEST_F(Ecosystem, GpsdTakesTheStreamAsAnRtcmDevice) {
    const int port = freePort(SOCK_STREAM), gpsdPort = freePort(SOCK_STREAM);
    Child run(selvane("dgps", {"--input", "-", "--rtcm-server", "127.0.0.1:" + std::to_string(port)}));
    ASSERT_TRUE(run.waitFor("processing live signals", 5000, true)) << run.err();
    Child gpsd({"/usr/sbin/gpsd", "-N", "-n", "-S", std::to_string(gpsdPort), "-F",
                (dir / "gpsd.sock").string(), "tcp://127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(run.waitFor("connected", 5000, true)) << run.err() << gpsd.err();
    Child pipe({"gpspipe", "-w", "127.0.0.1:" + std::to_string(gpsdPort)});
    ASSERT_TRUE(pipe.waitFor("\"class\":\"WATCH\"", 5000)) << pipe.err();
    run.write(samplePcm16(kSamples[3]));
    run.closeInput();
    EXPECT_EQ(run.wait(), 0) << run.err();
    EXPECT_TRUE(pipe.waitFor("\"type\":7", 5000)) << pipe.out();
    pipe.terminate();
    gpsd.terminate();
    const std::string seen = pipe.out();
    EXPECT_NE(seen.find("\"driver\":\"RTCM104V2\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"type\":3,\"station_id\":440,\"zcount\":1234.8,\"seqnum\":0,\"length\":4,"
                        "\"station_health\":0,\"x\":4054867.52,\"y\":-173643.08,\"z\":4903787.13"),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find("\"type\":7,\"station_id\":440,\"zcount\":1236.6,"), std::string::npos) << seen;
}

TEST_F(Ecosystem, PortsInUseAreToldAndTheReceiverGoesOn) {
    const int taken = boundSocket(SOCK_STREAM, 0);
    const int takenUdp = boundSocket(SOCK_DGRAM, 0);
    const std::string vhf = (samplesDir() / (std::string(kSamples[0]) + ".wav")).string();
    Child rtcm(selvane("vhf", {"--rtcm-server", "127.0.0.1:" + std::to_string(portOf(taken)), "--playback", vhf}));
    EXPECT_EQ(rtcm.wait(), 0);
    EXPECT_EQ(maskStamps(rtcm.out()), expected(kSamples[0]));
    EXPECT_NE(rtcm.err().find("RtcmServer: TCP port " + std::to_string(portOf(taken)) +
                              ": Address already in use"),
              std::string::npos)
        << rtcm.err();

    Child audio(selvane("vhf", {"--input", "udp:127.0.0.1:" + std::to_string(portOf(takenUdp))}));
    EXPECT_EQ(audio.wait(), 1);
    EXPECT_NE(audio.err().find("On opening the wave device..device already allocated (UDP port " +
                               std::to_string(portOf(takenUdp)) + ": Address already in use)"),
              std::string::npos)
        << audio.err();
    ::close(taken);
    ::close(takenUdp);
}

}  // namespace
}  // namespace selvane::app::test
