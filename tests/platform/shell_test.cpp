// Starting programs in the background: what the shell "open" and the sound
// player rely on.
#include "platform/shell_linux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace selvane::platform {
namespace {

namespace fs = std::filesystem;

class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        dir = fs::temp_directory_path() / ("selvane-shell-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    ~ShellTest() override { fs::remove_all(dir); }

    // A program that writes its arguments into a file, like an opener or a player.
    fs::path recorder(const std::string& name) {
        fs::path p = dir / name;
        std::ofstream(p) << "#!/bin/sh\necho \"$@\" > \"" << (dir / (name + ".out")).string()
                         << ".tmp\"\nmv \"" << (dir / (name + ".out")).string() << ".tmp\" \""
                         << (dir / (name + ".out")).string() << "\"\n";
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    // The started program runs on its own: wait for its trace (bounded).
    std::string waitFor(const fs::path& p) {
        for (int i = 0; i < 500 && !fs::exists(p); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
};

TEST_F(ShellTest, OpenHandsDocumentsToTheOpenerAndRunsPrograms) {
    fs::path opener = recorder("opener");
    LinuxShell shell(opener.string());
    EXPECT_TRUE(shell.open("https://example.org/page"));
    EXPECT_EQ(waitFor(dir / "opener.out"), "https://example.org/page\n");

    fs::path alarm = recorder("alarm.sh");
    EXPECT_TRUE(shell.open(alarm.string())) << "an executable target is run itself";
    EXPECT_EQ(waitFor(dir / "alarm.sh.out"), "\n");

    // A bare program name is looked for in PATH.
    recorder("tool");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
    EXPECT_TRUE(shell.open("tool"));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(waitFor(dir / "tool.out"), "\n");

    EXPECT_FALSE(shell.open(""));
    LinuxShell broken((dir / "no-such-opener").string());
    EXPECT_FALSE(broken.open("file.txt")) << "a program that cannot start is reported";
}

TEST_F(ShellTest, LauncherRunsProgramFilesInTheWorkingDirectoryWithExactlyTheirArguments) {
    fs::create_directories(dir / "work" / "sub");
    const std::string trace = (dir / "trace").string();
    for (const char* name : {"cmd.sh", "sub/cmd.sh"}) {
        std::ofstream(dir / "work" / name)
            << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$(pwd)\" \"$#\" \"$1\" >> '" << trace << "'\n";
        fs::permissions(dir / "work" / name, fs::perms::owner_all);
    }
    std::ofstream(dir / "work" / "plain.txt") << "not a program\n";
    LinuxProgramLauncher launcher;
    const std::string work = (dir / "work").string();
    EXPECT_TRUE(launcher.launch({"cmd.sh"}, work)) << "found in the working directory";
    std::string lines = waitFor(dir / "trace");
    EXPECT_TRUE(launcher.launch({"sub/cmd.sh", "a b; touch X"}, work));
    for (int i = 0; i < 500 && std::count(lines.begin(), lines.end(), '\n') < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = waitFor(dir / "trace");
    }
    EXPECT_EQ(lines, work + "|0|\n" + work + "|1|a b; touch X\n");
    EXPECT_FALSE(fs::exists(dir / "work" / "X"));
    EXPECT_FALSE(launcher.launch({"plain.txt"}, work)) << "not executable";
    EXPECT_FALSE(launcher.launch({"no-such-program-anywhere"}, work));
    EXPECT_FALSE(launcher.launch({""}, work));
}

TEST_F(ShellTest, SoundIsPlayedByTheGivenPlayerWithoutWaiting) {
    fs::path player = recorder("player");
    LinuxSoundPlayer sound(player.string());
    sound.playAsync("alarm.wav");
    EXPECT_EQ(waitFor(dir / "player.out"), "alarm.wav\n");
}

}  // namespace
}  // namespace selvane::platform
