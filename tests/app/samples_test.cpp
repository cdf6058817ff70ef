// The bundled sample recordings, run through the real program as a user runs
// the main job: each must decode to the lines written beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run_support.h"

namespace {

namespace fs = std::filesystem;
using selvane::app::test::maskStamps;
using selvane::app::test::samplesDir;
using selvane::app::test::slurp;

TEST(Samples, EachRecordingDecodesToTheLinesBesideIt) {
    const fs::path samples = samplesDir();
    const fs::path work =
        fs::temp_directory_path() / ("selvane-samples-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "data");
    for (const auto& e : fs::directory_iterator(samples / "data"))
        if (e.path().extension() == ".txt")
            fs::copy_file(e.path(), work / "data" / e.path().filename());

    int checked = 0;
    for (const auto& e : fs::directory_iterator(samples)) {
        if (e.path().extension() != ".expected") continue;
        const std::string name = e.path().stem().string();
        const std::string mode = name.substr(0, name.find('-'));
        const fs::path wav = samples / (name + ".wav");
        ASSERT_TRUE(fs::exists(wav)) << wav;
        const fs::path out = work / (name + ".out");
        const std::string cmd = std::string("'") + SELVANE_BINARY + "' --headless --config-dir '" +
                                (work / "config").string() + "' --data-dir '" +
                                (work / "data").string() + "' --mode " + mode + " --playback '" +
                                wav.string() + "' >'" + out.string() + "' 2>/dev/null";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << cmd;
        const std::string got = maskStamps(slurp(out));
        EXPECT_EQ(got, slurp(e.path())) << name;
        ++checked;
    }
    EXPECT_GE(checked, 4) << "every sample has its expected lines";
    fs::remove_all(work);
}

}  // namespace
