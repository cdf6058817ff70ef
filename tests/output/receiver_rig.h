#pragma once
// The assembled receiver (the composition root with its real outputs) on a
// fixed clock, fed from the bundled sample recordings. Sounds go to a fake
// player put first on PATH, the windows to a recording fake; sockets, FTP
// and commands are the real ones.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "output/output_set.h"
#include "platform/fakes/fake_capture.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_serial.h"
#include "platform/fakes/fake_ui.h"
#include "platform/fakes/recording_alert_windows.h"
#include "platform/key_store_file.h"
#include "test_files.h"

namespace selvane::testing {

namespace fs = std::filesystem;

// Lines of a file written by programs that run on their own: waits until it
// has at least `count` of them (bounded).
inline std::vector<std::string> waitForLines(const fs::path& p, std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) {
        lines.clear();
        std::ifstream in(p);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        if (lines.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
}

// An executable shell script.
inline void writeScript(const fs::path& p, const std::string& body) {
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
}

class ReceiverRig {
  public:
    // 7 December 2026, 14:30:05 UTC.
    static constexpr std::int64_t kStart = 1796653805;

    ReceiverRig() : keys_((dir.path() / "config").string()) {
        fs::create_directories(dir.path() / "data");
        fs::create_directories(dir.path() / "bin");
        // The fake player records each file it is asked to play.
        writeScript(dir.path() / "bin" / "paplay",
                    "echo \"$1\" >> '" + (dir.path() / "played").string() + "'\n");
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        ::setenv("PATH", ((dir.path() / "bin").string() + ":" + savedPath_).c_str(), 1);
        app = std::make_unique<app::Application>(app::ApplicationPlatform{
            platform::ProgramPaths{dataDir(), (dir.path() / "config").string() + "/"}, clock, ui,
            capture, serial, keys_, &windows});
        app->loadStartupSettings();
        settings().LogDirectory = dir.setting();
        app->doc().messages().setCommitListener(
            [this](const std::string& line, core::MessageStore::Layout) { lines.push_back(line); });
    }
    ~ReceiverRig() {
        app.reset();
        ::setenv("PATH", savedPath_.c_str(), 1);
    }

    core::Settings& settings() { return app->doc().settings(); }
    output::OutputSet& outputs() { return app->outputSet(); }
    std::string dataDir() const { return (dir.path() / "data").string() + "/"; }

    // Plays samples/<name>.wav in the mode of its name.
    core::PlaybackReport play(const std::string& name) {
        const std::string mode = name.substr(0, name.find('-'));
        app->selectMode(mode == "vhf"      ? core::Mode::Vhf
                        : mode == "hf"     ? core::Mode::Hf
                        : mode == "navtex" ? core::Mode::Navtex
                                           : core::Mode::Dgps);
        return app->doc().PlaybackFile(
            (fs::path(SELVANE_TEST_DATA_DIR) / ".." / ".." / "samples" / (name + ".wav")).string());
    }
    // The sound files the player was asked to play, in order.
    std::vector<std::string> played(std::size_t atLeast) {
        return waitForLines(dir.path() / "played", atLeast);
    }

    output::testing::TempDir dir;
    platform::FakeClock clock{kStart};
    platform::FakeUi ui;
    platform::FakeCapture capture;
    platform::FakeSerialPorts serial;
    platform::RecordingAlertWindows windows;
    std::unique_ptr<app::Application> app;
    std::vector<std::string> lines;

  private:
    platform::FileKeyStore keys_;
    std::string savedPath_;
};

}  // namespace selvane::testing
