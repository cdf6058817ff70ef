// The bundled sample recordings, run through the real program as a user runs
// the main job: each must decode to the lines written beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

namespace fs = std::filesystem;
using selvane::app::test::maskStamps;
using selvane::app::test::samplesDir;
using selvane::app::test::slurp;

// Plays `wav` through the program in `mode` with extra options, as a user
// runs the main job, and gives its lines with the time stamps masked.
std::string playback(const fs::path& work, const std::string& mode, const std::string& options,
                     const fs::path& wav) {
    const fs::path out = work / "out.txt";
    const std::string cmd = std::string("'") + SELVANE_BINARY + "' --headless --config-dir '" +
                            (work / "config").string() + "' --data-dir '" +
                            (work / "data").string() + "' --mode " + mode + " " + options +
                            " --playback '" + wav.string() + "' >'" + out.string() +
                            "' 2>/dev/null";
    const int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << cmd;
    return maskStamps(slurp(out));
}

TEST(Samples, EachRecordingDecodesToTheLinesBesideIt) {
    const fs::path samples = samplesDir();
    const fs::path work =
        fs::temp_directory_path() / ("selvane-samples-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "data");
    for (const auto& e : fs::directory_iterator(samples / "data"))
        if (e.path().extension() == ".txt")
            fs::copy_file(e.path(), work / "data" / e.path().filename());

    // The receivers beyond the defaults must give the same lines. The soft
    // NAVTEX modem may add one: it reads on into the noise after NNNN
    // while still in step, and a stray character can make a line.
    struct Extra {
        const char* mode;
        const char* settings;
        std::size_t strayLines;
    };
    const Extra extras[] = {{"vhf", "--set SoftDecisions=1", 0},
                            {"hf", "--set SoftModem=1 --set SoftDecisions=1", 0},
                            {"hf", "--set HFmodem2=1", 0},
                            {"navtex", "--set SoftModem=1 --set SoftDecisions=1", 1},
                            {"dgps", "--set DgpsSoftReceiver=1", 0},
                            {"dgps", "--set DgpsSoftReceiver=1 --set DgpsBaud=2", 0}};
    const auto lines = [](const std::string& text) {
        std::vector<std::string> v;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    };

    int checked = 0;
    for (const auto& e : fs::directory_iterator(samples)) {
        if (e.path().extension() != ".expected") continue;
        const std::string name = e.path().stem().string();
        const std::string mode = name.substr(0, name.find('-'));
        const fs::path wav = samples / (name + ".wav");
        ASSERT_TRUE(fs::exists(wav)) << wav;
        const std::string expected = slurp(e.path());
        EXPECT_EQ(playback(work, mode, "", wav), expected) << name;
        const std::vector<std::string> want = lines(expected);
        for (const Extra& x : extras) {
            if (mode != x.mode) continue;
            const std::vector<std::string> got = lines(playback(work, mode, x.settings, wav));
            // Every expected line, in order, and no more than the stray ones.
            std::size_t found = 0;
            for (const std::string& l : got)
                if (found < want.size() && l == want[found]) ++found;
            EXPECT_EQ(found, want.size()) << name << " " << x.settings;
            EXPECT_LE(got.size(), want.size() + x.strayLines) << name << " " << x.settings;
        }
        ++checked;
    }
    EXPECT_GE(checked, 4) << "every sample has its expected lines";
    fs::remove_all(work);
}

// A real broadcast, received off the air, played as a user plays a foreign
// recording: the raw samples behind a WAV header of their own rate. The soft
// receiver reads it whole; every other MF/HF choice must still give the
// message, with at most a few characters lost.
TEST(Samples, ARealNavtexBroadcastDecodesWithEveryModem) {
    const fs::path data = fs::path(SELVANE_TEST_DATA_DIR) / "navtex";
    const std::string expected = slurp(data / "navtex_mondolfo.expected");
    const fs::path work =
        fs::temp_directory_path() / ("selvane-real-navtex-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path wav = work / "mondolfo.wav";
    {
        const std::string pcm = slurp(data / "navtex_mondolfo.res11k025");
        auto le = [](std::uint32_t v, int bytes) {
            std::string b;
            for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
            return b;
        };
        const auto n = static_cast<std::uint32_t>(pcm.size());
        std::ofstream(wav, std::ios::binary)
            << "RIFF" << le(36 + n, 4) << "WAVEfmt " << le(16, 4) << le(1, 2) << le(1, 2)
            << le(11025, 4) << le(22050, 4) << le(2, 2) << le(16, 2) << "data" << le(n, 4) << pcm;
    }
    struct Choice {
        const char* settings;
        int lines;    // at least
        int maxLost;  // "|" characters allowed; -1: the expected text exactly
    };
    // Measured: main modem 1 character lost, alternate 5, alternate with its
    // filter 6 (and the header, so one line less), soft none. Soft decisions
    // also read one stray character before the message.
    const Choice choices[] = {{"", 18, 3},
                              {"--set HFmodem2=1", 18, 10},
                              {"--set HFmodem2=1 --set FirFlag=1", 17, 10},
                              {"--set SoftModem=1", 18, -1},
                              {"--set SoftModem=1 --set SoftDecisions=1", 18, -1}};
    for (const Choice& c : choices) {
        const std::string got = playback(
            work, "navtex", std::string("--set Subcarrier=1012 --set HFinv=1 ") + c.settings, wav);
        EXPECT_GE(std::count(got.begin(), got.end(), '\n'), c.lines) << c.settings << "\n" << got;
        EXPECT_NE(got.find("- NORDEST 9 SU MARE SUD BALEARI."), std::string::npos)
            << c.settings << "\n"
            << got;
        if (c.maxLost < 0)
            EXPECT_NE(got.find(expected), std::string::npos) << c.settings << "\n" << got;
        else
            EXPECT_LE(std::count(got.begin(), got.end(), '|'), c.maxLost) << c.settings << got;
    }
    fs::remove_all(work);
}

}  // namespace
