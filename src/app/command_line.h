#pragma once
// The program's arguments: our own "--" options, and the classic options
// "/config X", "/duration H:M:S" and "/start", which are looked up by
// substring in the words that are not values of "--" options.
#include <optional>
#include <string>
#include <vector>

#include "core/document.h"

namespace selvane::app {

struct CommandLine {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> playback;
    std::optional<std::string> script;
    std::optional<core::Mode> mode;
    std::optional<std::string> chartImage;  // --chart-image FILE
    std::vector<std::string> sets;  // KEY=VALUE, in order
    std::string configDir;
    std::string dataDir;
    // Headless: JSON lines on stdout instead of the text lines.
    bool json = false;
    // --input was given: live processing starts from that source.
    bool input = false;
    // The remaining words joined by blanks, searched for the classic options.
    std::string classic;
    std::string error;  // empty when the arguments were understood
};

CommandLine parseCommandLine(const std::vector<std::string>& args);
std::string helpText();

// Handles "/config", "/duration" and "/start" in that order, as the desktop
// window does after its first paint. Problems are shown as message boxes and
// do not stop the later options; answers how many there were.
struct ClassicOptionActions {
    // Loads configuration letter ('A'..'O') as the menu command does.
    virtual void loadConfiguration(char letter) = 0;
    virtual ~ClassicOptionActions() = default;
};
int processClassicOptions(const std::string& commandLine, core::CSelvaneDoc& doc,
                          const platform::Clock& clock, platform::UserInterface& ui,
                          ClassicOptionActions& actions);

}  // namespace selvane::app
