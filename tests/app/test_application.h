#pragma once
// The assembled receiver with fakes around it, for the tests of the app
// folder: a temporary data and configuration folder of its own, a fixed clock
// (7 December 2026, 14:30:05 UTC), a recording user interface (or the one
// given, for the window's tests), a recording shell, and every committed
// message line kept in order. The alert windows, when given, are the test's.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/fakes/fake_capture.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_serial.h"
#include "platform/fakes/fake_shell.h"
#include "platform/fakes/fake_ui.h"
#include "platform/key_store_file.h"

namespace selvane::app::test {

// The 46-byte header of the receiver's own recording format (48 kHz 8-bit
// mono), its sizes left at 0 as playback does not read them.
inline std::vector<std::uint8_t> recordingHeader() {
    return {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
            18,  0,   0,   0,   1, 0, 1,   0,   0x80, 0xBB, 0,   0,   0x80, 0xBB, 0,   0,
            1,   0,   8,   0,   0, 0, 'd', 'a', 't',  'a',  0,   0,   0,    0};
}

class TestApplication {
  public:
    explicit TestApplication(const std::string& name,
                             platform::UserInterface* userInterface = nullptr,
                             platform::AlertWindows* alertWindows = nullptr)
        : dir(std::filesystem::temp_directory_path() /
              ("selvane-" + name + "-" + std::to_string(::getpid()) + "-" +
               std::to_string(instances_++))),
          keys((dir / "config").string()) {
        std::filesystem::create_directories(dir / "data");
        ApplicationPlatform platform{
            platform::ProgramPaths{dataDir(), (dir / "config").string() + "/"},
            clock,
            userInterface ? *userInterface : ui,
            capture,
            serial,
            keys,
            alertWindows};
        platform.shell = &shell;
        app = std::make_unique<Application>(platform);
        app->loadStartupSettings();
        doc().messages().setCommitListener(
            [this](const std::string& line, core::MessageStore::Layout) { lines.push_back(line); });
    }
    ~TestApplication() {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TestApplication(const TestApplication&) = delete;
    TestApplication& operator=(const TestApplication&) = delete;

    core::CSelvaneDoc& doc() { return app->doc(); }
    core::Settings& settings() { return doc().settings(); }
    std::string dataDir() const { return (dir / "data").string() + "/"; }

    // Audio in the receiver's own recording format (46-byte header, 48 kHz
    // 8-bit), for playback.
    std::string writeRecording(const std::vector<std::uint8_t>& audio,
                               const std::string& name = "call.raw.wav") const {
        const std::filesystem::path wav = dir / name;
        const std::vector<std::uint8_t> header = recordingHeader();
        std::ofstream out(wav, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()),
                  static_cast<std::streamsize>(header.size()));
        out.write(reinterpret_cast<const char*>(audio.data()),
                  static_cast<std::streamsize>(audio.size()));
        return wav.string();
    }

    std::filesystem::path dir;
    platform::FakeClock clock{1796653805};
    platform::FakeUi ui;
    platform::FakeCapture capture;
    platform::FakeSerialPorts serial;
    platform::FakeShell shell;
    platform::FileKeyStore keys;
    std::unique_ptr<Application> app;
    std::vector<std::string> lines;

  private:
    static inline int instances_ = 0;
};

}  // namespace selvane::app::test
