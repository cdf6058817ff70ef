#pragma once
// The assembled receiver of the app tests with its real outputs, fed from
// the bundled sample recordings: sounds go to a fake player put first on
// PATH, the windows to a recording fake; sockets, FTP and commands are the
// real ones. The log folder is the rig's own folder.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../app/test_application.h"
#include "output/output_set.h"
#include "platform/fakes/recording_alert_windows.h"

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

// The windows exist before the application that is given them.
struct RigWindows {
    platform::RecordingAlertWindows windows;
};

class ReceiverRig : public RigWindows, public app::test::TestApplication {
  public:
    ReceiverRig() : TestApplication("outputs", nullptr, &windows) {
        fs::create_directories(dir / "bin");
        // The fake player records each file it is asked to play.
        writeScript(dir / "bin" / "paplay", "echo \"$1\" >> '" + (dir / "played").string() + "'\n");
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        ::setenv("PATH", ((dir / "bin").string() + ":" + savedPath_).c_str(), 1);
        settings().LogDirectory = logDir();
    }
    ~ReceiverRig() { ::setenv("PATH", savedPath_.c_str(), 1); }

    output::OutputSet& outputs() { return app->outputSet(); }
    std::string logDir() const { return dir.string() + "/"; }

    // Plays samples/<name>.wav in the mode of its name.
    core::PlaybackReport play(const std::string& name) {
        const std::string mode = name.substr(0, name.find('-'));
        app->selectMode(mode == "vhf"      ? core::Mode::Vhf
                        : mode == "hf"     ? core::Mode::Hf
                        : mode == "navtex" ? core::Mode::Navtex
                                           : core::Mode::Dgps);
        return doc().PlaybackFile(
            (fs::path(SELVANE_TEST_DATA_DIR) / ".." / ".." / "samples" / (name + ".wav")).string());
    }
    // The sound files the player was asked to play, in order.
    std::vector<std::string> played(std::size_t atLeast) {
        return waitForLines(dir / "played", atLeast);
    }

  private:
    std::string savedPath_;
};

}  // namespace selvane::testing
