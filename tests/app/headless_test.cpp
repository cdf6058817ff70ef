// The headless program, run as a user runs it: the real binary, real files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_image.h"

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

    fs::path dir;
};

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

// Live processing from a virtual ALSA capture device that reads a file (its
// "null" slave has no clock, so the device delivers faster than real time and
// every cycle finds a full buffer): the run must start, take one buffer per
// cycle and end by itself when its duration is over.
TEST_F(Headless, TimedLiveRunFromAVirtualSoundCardEndsByItself) {
    fs::path raw = dir / "fed.raw";
    {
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
    const std::string env = "ALSA_CONFIG_PATH=" + quote(conf.string()) + " JACK_NO_START_SERVER=1 ";
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run({"/start", "/duration", "0:0:2"}, env);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[Selvane - processing live signals]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[Selvane - processing stopped]"), std::string::npos) << r.err;
    // At least the four buffers queued at the start have been processed, each
    // a second of audio giving 4800 VHF values.
    unsigned long calls = 0;
    auto at = r.err.find("decoder calls: DSC ");
    ASSERT_NE(at, std::string::npos) << r.err;
    calls = std::stoul(r.err.substr(at + 19));
    EXPECT_GE(calls, 4u * 4800u);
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
    fs::path conf = dir / "asound.conf";
    std::ofstream(conf) << "pcm.default {\n type file\n slave { pcm { type null } }\n"
                        << " file \"/dev/null\"\n infile \"" << sample.string()
                        << "\"\n format \"raw\"\n}\n";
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
    const std::string env = "ALSA_CONFIG_PATH=" + quote(conf.string()) +
                            " JACK_NO_START_SERVER=1 dbus-run-session -- sh " +
                            quote(wrapper.string()) + " ";
    RunResult r = run({"--mode", "vhf", "/start", "/duration", "0:0:9"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("DISTRESS"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(dir / "total"), "(1,)\n");
    EXPECT_EQ(slurp(dir / "mmsi"), "(<235012345>,)\n");
    EXPECT_EQ(slurp(dir / "lat"), "(<50.5>,)\n");
    EXPECT_NE(slurp(dir / "none").find("org.selvane.Selvane1.Error.NoReport"), std::string::npos)
        << slurp(dir / "none");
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
