// The headless program, run as a user runs it: the real binary, real files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../output/network_support.h"
#include "../platform/pty_pair.h"
#include "chart/chart_image.h"
#include "platform/serial_port_linux.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Headless : public ::testing::Test {
  protected:
    Headless() {
        dir = fs::temp_directory_path() /
              ("selvane-headless-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Headless() override { fs::remove_all(dir); }

    RunResult run(const std::vector<std::string>& args, const std::string& environment = "") {
        std::string cmd = environment + quote(SELVANE_BINARY) + " --headless --config-dir " +
                          quote((dir / "config").string()) + " --data-dir " +
                          quote((dir / "data").string());
        for (const auto& a : args) cmd += " " + quote(a);
        cmd += " >" + quote((dir / "out").string()) + " 2>" + quote((dir / "err").string()) +
               " </dev/null";
        RunResult r;
        int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(dir / "out");
        r.err = slurp(dir / "err");
        return r;
    }

    // A file in the program's own recording format with n samples of a value.
    fs::path recording(const std::string& name, std::uint32_t n, std::uint8_t value) {
        std::vector<std::uint8_t> b = {'R',  'I',  'F', 'F', 0,    0,    0, 0, 'W', 'A', 'V', 'E',
                                       'f',  'm',  't', ' ', 18,   0,    0, 0, 1,   0,   1,   0,
                                       0x80, 0xBB, 0,   0,   0x80, 0xBB, 0, 0, 1,   0,   8,   0,
                                       0,    0,    'd', 'a', 't',  'a',  0, 0, 0,   0};
        for (int i = 0; i < 4; ++i) {
            b[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((n + 38) >> (8 * i));
            b[42 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
        }
        b.insert(b.end(), n, value);
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return p;
    }

    // The environment of a virtual ALSA capture device that reads 30 s of a
    // square wave from a file (its "null" slave has no clock, so the device
    // delivers faster than real time and every cycle finds a full buffer).
    // With a file given, the device reads that file's bytes instead.
    std::string virtualSoundCard(fs::path raw = {}) {
        if (raw.empty()) {
            raw = dir / "fed.raw";
            std::ofstream out(raw, std::ios::binary);
            std::vector<char> second(48000);
            for (std::size_t i = 0; i < second.size(); ++i)
                second[i] = static_cast<char>(128 + ((i / 20) % 2 ? 60 : -60));
            for (int s = 0; s < 30; ++s) out.write(second.data(), 48000);
        }
        fs::path conf = dir / "asound.conf";
        std::ofstream(conf) << "pcm.default {\n type file\n slave { pcm { type null } }\n"
                            << " file \"/dev/null\"\n infile \"" << raw.string()
                            << "\"\n format \"raw\"\n}\n";
        return "ALSA_CONFIG_PATH=" + quote(conf.string()) + " JACK_NO_START_SERVER=1 ";
    }

    // Every daily decoded log of the run, oldest first.
    std::string decodedLog() {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir / "data"))
            if (e.path().filename().string().rfind("selvane", 0) == 0) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::string all;
        for (const auto& f : files) all += slurp(f);
        return all;
    }

    fs::path script(const std::string& text) {
        fs::path p = dir / "script.txt";
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    fs::path dir;
};

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST_F(Headless, HelpAndBadOptions) {
    RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--playback FILE"), std::string::npos);

    RunResult bogus = run({"--frobnicate"});
    EXPECT_EQ(bogus.status, 2);
    EXPECT_NE(bogus.err.find("--frobnicate"), std::string::npos);

    RunResult key = run({"--set", "Subcarier=1000", "--playback", "x.wav"});
    EXPECT_EQ(key.status, 2);
    EXPECT_NE(key.err.find("Subcarier"), std::string::npos) << key.err;

    RunResult value = run({"--set", "NavArea=twelve", "--playback", "x.wav"});
    EXPECT_EQ(value.status, 2);

    RunResult nothing = run({});
    EXPECT_EQ(nothing.status, 2);
    EXPECT_NE(nothing.err.find("nothing to do"), std::string::npos);
}

TEST_F(Headless, UnreadableInputIsReportedWithStatusOne) {
    RunResult missing = run({"--playback", (dir / "missing.wav").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Cannot open the wave file."), std::string::npos) << missing.err;

    fs::path junk = dir / "junk.wav";
    std::ofstream(junk) << "this is a shopping list, not a recording\n";
    RunResult garbage = run({"--playback", junk.string()});
    EXPECT_EQ(garbage.status, 1);
    EXPECT_TRUE(garbage.out.empty());
}

TEST_F(Headless, PlaybackRunsTheSelectedDemodulatorOverFileAndTail) {
    fs::path wav = recording("one-second.wav", 48000, 128);
    RunResult vhf = run({"--playback", wav.string()});
    ASSERT_EQ(vhf.status, 0) << vhf.err;
    // 48046 file bytes + 48000 of silence; a VHF value at every tenth sample from
    // the first: 9605.
    EXPECT_NE(vhf.err.find("1.0 s of audio and 1.0 s of trailing silence through the VHF DSC"),
              std::string::npos)
        << vhf.err;
    EXPECT_NE(vhf.err.find("DSC 9605,"), std::string::npos) << vhf.err;

    RunResult hf = run({"--mode", "hf", "--playback", wav.string()});
    ASSERT_EQ(hf.status, 0) << hf.err;
    // 48046 + 528000 samples; an MF/HF value every 120 samples.
    EXPECT_NE(hf.err.find("DSC 4800,"), std::string::npos) << hf.err;

    RunResult navtex = run({"--mode", "navtex", "--playback", wav.string()});
    EXPECT_NE(navtex.err.find("DSC 0, NAVTEX 4800,"), std::string::npos) << navtex.err;
}

TEST_F(Headless, ModeIsSavedButSetOverridesAreNot) {
    fs::path wav = recording("short.wav", 4800, 128);
    ASSERT_EQ(
        run({"--mode", "dgps", "--set", "Subcarrier=1234.5", "--playback", wav.string()}).status,
        0);
    std::string saved = slurp(dir / "config" / "SOFTWARE" / "Ardwyn" / "Selvane" / "values.conf");
    EXPECT_NE(saved.find("DgpsFlag = D 1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("VHFflag = D 0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Subcarrier = F 1700"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("1234.5"), std::string::npos) << "a --set is for one run only";

    // The next run starts in the saved mode.
    RunResult again = run({"--playback", wav.string()});
    EXPECT_NE(again.err.find("through the DGPS demodulator"), std::string::npos) << again.err;
}

TEST_F(Headless, ClassicOptionProblemsAreShownAndMakeTheStatusNonZero) {
    fs::path wav = recording("short.wav", 480, 128);
    RunResult r = run({"/config", "a", "--playback", wav.string()});
    EXPECT_NE(r.err.find("Command line /config option letter should be A-O"), std::string::npos);
    EXPECT_EQ(r.status, 2);
}

// Live processing from a virtual sound card: the run must start, take one
// buffer per cycle and end by itself when its duration is over.
TEST_F(Headless, TimedLiveRunFromAVirtualSoundCardEndsByItself) {
    const std::string env = virtualSoundCard();
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run({"/start", "/duration", "0:0:2"}, env);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[Selvane - processing live signals]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[Selvane - processing stopped]"), std::string::npos) << r.err;
    // Buffers have been processed, each a second of audio giving 4800 VHF
    // values. How many depends on the pace the null device keeps on a loaded
    // machine (four to six here, three under the sanitizers in CI), so only
    // one is asked for.
    unsigned long calls = 0;
    auto at = r.err.find("decoder calls: DSC ");
    ASSERT_NE(at, std::string::npos) << r.err;
    calls = std::stoul(r.err.substr(at + 19));
    EXPECT_GE(calls, 4800u);
    EXPECT_EQ(calls % 4800u, 0u) << "whole one-second buffers only";
    EXPECT_GE(seconds, 0.9) << "the run lasts until its end time";
    EXPECT_LT(seconds, 60.0) << "and then ends by itself";

    // SIGTERM stops an endless run cleanly, and the settings are saved.
    RunResult term =
        run({"--mode", "navtex", "/start"}, env + "timeout --preserve-status -s TERM 2 ");
    EXPECT_EQ(term.status, 0) << term.err;
    EXPECT_NE(term.err.find("[Selvane - processing stopped]"), std::string::npos) << term.err;
    std::string saved = slurp(dir / "config" / "SOFTWARE" / "Ardwyn" / "Selvane" / "values.conf");
    EXPECT_NE(saved.find("NavtexFlag = D 1"), std::string::npos) << saved;
}

// Other programs read the positions over the session bus while a run lasts:
// the VHF sample is fed live through a virtual sound card, and gdbus asks
// in the middle of the run.
TEST_F(Headless, PositionsAreOfferedOnTheSessionBusWhileTheRunLasts) {
    if (!SELVANE_TESTS_WITH_GUI) GTEST_SKIP() << "the session bus service comes with the window's libraries";
    const fs::path sample = fs::path(SELVANE_TEST_DATA_DIR) / ".." / ".." / "samples" /
                            "vhf-routine-and-distress.wav";
    const std::string call = "gdbus call --session --dest org.selvane.Selvane --object-path "
                             "/org/selvane/Selvane --method org.selvane.Selvane1.";
    const fs::path script = dir / "ask.sh";
    std::ofstream(script) << "sleep 6\n"
                          << call << "GetTotalReports > " << quote((dir / "total").string())
                          << " 2>&1\n"
                          << call << "GetReportData 0 0 > " << quote((dir / "mmsi").string())
                          << " 2>&1\n"
                          << call << "GetReportData 0 2 > " << quote((dir / "lat").string())
                          << " 2>&1\n"
                          << call << "GetReportData 1 0 > " << quote((dir / "none").string())
                          << " 2>&1\n";
    // A bus of the test's own, the questions asked in the background, then
    // the program in the foreground.
    const fs::path wrapper = dir / "with-bus.sh";
    std::ofstream(wrapper) << "sh " << quote(script.string()) << " &\nexec \"$@\"\n";
    const std::string env =
        virtualSoundCard(sample) + "dbus-run-session -- sh " + quote(wrapper.string()) + " ";
    RunResult r = run({"--mode", "vhf", "/start", "/duration", "0:0:9"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("DISTRESS"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(dir / "total"), "(1,)\n");
    EXPECT_EQ(slurp(dir / "mmsi"), "(<235012345>,)\n");
    EXPECT_EQ(slurp(dir / "lat"), "(<50.5>,)\n");
    EXPECT_NE(slurp(dir / "none").find("org.selvane.Selvane1.Error.NoReport"), std::string::npos)
        << slurp(dir / "none");
}

// A schedule run by the program without a window: modes, log marks, a line
// to the receiver on serial port 2 (a pty whose far end is port 3), a wait
// and the end, in a script written on Windows.
TEST_F(Headless, AScriptDrivesARunAndTheProgramEndsByItself) {
    if (!selvane::test::onPath("socat")) GTEST_SKIP() << "socat is not installed";
    selvane::test::PtyPair pty(dir);
    ASSERT_TRUE(pty.problem.empty()) << pty.problem;
    fs::create_directories(dir / "config" / "ports");
    fs::create_symlink(pty.a, dir / "config" / "ports" / "COM2");
    std::ofstream(dir / "config" / "ports" / "COM3") << pty.b.string() << "\n";
    selvane::platform::LinuxSerialPorts ports((dir / "config").string() + "/");
    selvane::platform::SerialOptions options;
    options.lineSettings = "4800,n,8,1";
    selvane::platform::SerialError error{};
    auto receiver = ports.open(3, options, error);
    ASSERT_TRUE(receiver);
    std::string received;
    std::thread reader([&] {
        const auto start = std::chrono::steady_clock::now();
        std::uint8_t buf[64];
        while (received.size() < 5 && secondsSince(start) < 20) {
            long n = receiver->read(buf, sizeof buf);
            if (n > 0)
                received.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    fs::path file = script(
        "HF 1000 inv\r\nlog Schedule started\r\ncom 2:4800 ABC\\0D<lf>\r\nwait for 0:0:2\r\n"
        "Navtex\r\nlog NAVTEX from now\r\nexit\r\nlog never\r\n");
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run({"--script", file.string()});
    const double seconds = secondsSince(start);
    reader.join();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, "ABC\r\n");
    EXPECT_GE(seconds, 2.0) << "the wait lasts as long as it says";
    EXPECT_LT(seconds, 10.0);

    // " TEXT [yy-mm-dd hh:mm:ss]" for each mark, in order: their seconds.
    const auto stampSeconds = [](const std::string& line, const std::string& text) {
        const std::string head = " " + text + " [";
        if (line.size() != head.size() + 18 || line.compare(0, head.size(), head) != 0 ||
            line.back() != ']')
            return -1;
        const std::string stamp = line.substr(head.size(), 17);
        for (std::size_t i = 0; i < stamp.size(); ++i) {
            const char expected = i == 2 || i == 5     ? '-'
                                  : i == 8               ? ' '
                                  : i == 11 || i == 14   ? ':'
                                                         : '0';
            if (expected == '0' ? !std::isdigit(static_cast<unsigned char>(stamp[i]))
                                : stamp[i] != expected)
                return -1;
        }
        return std::stoi(stamp.substr(15));
    };
    const std::string log = decodedLog();
    const std::size_t cut = log.find('\n');
    ASSERT_NE(cut, std::string::npos) << log;
    ASSERT_EQ(log.back(), '\n') << log;
    const int first = stampSeconds(log.substr(0, cut), "Schedule started");
    const int second = stampSeconds(log.substr(cut + 1, log.size() - cut - 2), "NAVTEX from now");
    ASSERT_GE(first, 0) << log;
    ASSERT_GE(second, 0) << log;
    const int apart = (second - first + 60) % 60;
    EXPECT_TRUE(apart == 2 || apart == 3) << log;
    for (const char* title :
         {"[Selvane - MF/HF DSC mode]",
          "[Selvane from Ardwyn - processing script command wait for 0:0:2]",
          "[Selvane - Navtex mode - hunting for sync]", "[Selvane from Ardwyn - script ended]"})
        EXPECT_NE(r.err.find(title), std::string::npos) << title << "\n" << r.err;
    const std::string saved =
        slurp(dir / "config" / "SOFTWARE" / "Ardwyn" / "Selvane" / "values.conf");
    EXPECT_NE(saved.find("NavtexFlag = D 1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Subcarrier = F 1000"), std::string::npos) << saved;
}

// A loop without waits goes round once a second, and a timed run ends on
// its own tick although nothing is processed.
TEST_F(Headless, ALoopWithoutWaitsIsPacedAndATimedRunEndsIt) {
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run({"/duration", "0:0:3", "--script", script("log tick\nrepeat\n").string()});
    const double seconds = secondsSince(start);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 10.0);
    const std::string log = decodedLog();
    std::size_t ticks = 0;
    for (std::size_t at = 0; (at = log.find(" tick [", at)) != std::string::npos; ++at) ++ticks;
    EXPECT_GE(ticks, 2u) << log;
    EXPECT_LE(ticks, 5u) << log;

    RunResult missing = run({"--script", (dir / "no-such-script.txt").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open the script file"), std::string::npos) << missing.err;
}

// SIGTERM while a script waits with a recording running: the script ends,
// processing stops cleanly and the recording keeps a valid header.
TEST_F(Headless, ASignalDuringAWaitAbortsTheScriptAndCompletesTheRecording) {
    const std::string env = virtualSoundCard();
    RunResult r = run({"--script", script("record\nwait for 1:00:00\nlog never\n").string()},
                      env + "timeout --preserve-status -s TERM 3 ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[Selvane - processing and recording live signals]"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[Selvane from Ardwyn - script ended]"), std::string::npos) << r.err;
    EXPECT_EQ(decodedLog().find("never"), std::string::npos);
    std::vector<fs::path> wavs;
    for (const auto& e : fs::directory_iterator(dir / "data"))
        if (e.path().extension() == ".wav") wavs.push_back(e.path());
    ASSERT_EQ(wavs.size(), 1u);
    const std::string wav = slurp(wavs[0]);
    ASSERT_GT(wav.size(), 46u);
    auto u32 = [&wav](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(wav[at + static_cast<std::size_t>(i)]);
        return v;
    };
    const std::uint32_t samples = static_cast<std::uint32_t>(wav.size() - 46);
    EXPECT_EQ(u32(4), samples + 38);
    EXPECT_EQ(u32(42), samples);
    EXPECT_EQ(samples % 48000, 0u) << "whole one-second buffers";
}

}  // namespace

namespace {

// The network outputs of a headless playback, as the README shows them: two
// datagrams to a listener, and the message list on an FTP server at the end.
TEST_F(Headless, PlaybackSendsDatagramsAndUploadsTheMessages) {
    selvane::testing::UdpListener listener;
    selvane::testing::FtpServer server(dir / "ftproot", dir / "ftp.log");
    ASSERT_TRUE(server.running());
    const fs::path wav = fs::path(SELVANE_TEST_DATA_DIR) / ".." / ".." / "samples" /
                         "vhf-routine-and-distress.wav";
    RunResult r = run({"--mode", "vhf", "--set", "UdpFlag=1", "--set", "UdpDestIP=127.0.0.1",
                       "--set", "UdpDestPort=" + std::to_string(listener.port()), "--set",
                       "UdpSourcePort=" + std::to_string(selvane::testing::freePort(SOCK_DGRAM)),
                       "--set", "UdpSourceIdent=TEST", "--set", "FTPseconds=60", "--set",
                       "FTPserver=" + server.address(), "--set",
                       std::string("FTPusername=") + server.kUser, "--set",
                       std::string("FTPpassword=") + server.kPassword, "--playback",
                       wav.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> datagrams = listener.receiveAll();
    ASSERT_EQ(datagrams.size(), 2u);
    for (const std::string& d : datagrams) {
        EXPECT_EQ(d.substr(0, 5), "TEST;");
        EXPECT_EQ(d.substr(d.size() - 2), std::string("\n") + '\0');
    }
    EXPECT_NE(datagrams[1].find("DISTRESS;(distress)"), std::string::npos);
    // The run printed UTF-8; files hold the program's own text (the degree
    // sign is the byte 0xB0).
    std::string printed = slurp(dir / "out");
    for (std::size_t at; (at = printed.find("\xC2\xB0")) != std::string::npos;)
        printed.replace(at, 2, "\xB0");
    EXPECT_EQ(slurp(dir / "ftproot" / "currentmessages.txt"), printed)
        << "the list the run printed is the list on the server";
    EXPECT_NE(r.err.find("[Selvane - FTP transfer complete]"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(server.kPassword), std::string::npos);
}

}  // namespace

TEST_F(Headless, ChartImageShowsTheDistressPositionAtItsCalibratedPixel) {
    const fs::path samples = fs::path(SELVANE_TEST_DATA_DIR) / ".." / ".." / "samples";
    const fs::path out = dir / "chart.jpg";
    RunResult r = run({"--mode", "vhf", "--set",
                       "Mapname=" + (samples / "charts" / "english-channel.jpg").string(),
                       "--chart-image", out.string(), "--playback",
                       (samples / "vhf-routine-and-distress.wav").string()});
#ifdef SELVANE_TESTS_HAVE_GUI
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("chart image written to"), std::string::npos);
    const selvane::chart::ImageResult image = selvane::chart::readChartImage(out.string());
    ASSERT_TRUE(image.ok()) << image.error;
    ASSERT_EQ(image.image.width, 1200);
    ASSERT_EQ(image.image.height, 586);
    // 50 30N 1 15W is pixel (712.5, 238.7) of the projection; the distress
    // triangle's red fill is just above that point.
    const selvane::platform::Rgb red = image.image.pixel(712, 236);
    EXPECT_TRUE(red.r > 200 && red.g < 60 && red.b < 60)
        << int{red.r} << "," << int{red.g} << "," << int{red.b};

    RunResult none = run({"--chart-image", out.string(), "--playback",
                          (samples / "vhf-routine-and-distress.wav").string()});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no chart is loaded"), std::string::npos) << none.err;
#else
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("this build cannot draw images"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
#endif
}
