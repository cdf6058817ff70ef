#include "app/help_commands.h"

#include <fstream>
#include <vector>

namespace selvane::app {

namespace {

// The first line of a file, without its line end; empty when unreadable.
std::string firstLine(const std::string& path) {
    if (path.empty()) return "";
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!std::getline(in, line)) return "";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool isWebAddress(const std::string& s) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string p(scheme);
        if (s.size() > p.size() && s.compare(0, p.size(), p) == 0 &&
            s.find_first_of(" \t\"'<>") == std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

std::string programVersion() {
    return SELVANE_VERSION;
}

std::string userGuidePath(const platform::ProgramPaths& paths) {
    return platform::findDataFile(paths, kUserGuide);
}

void openUserGuide(const platform::ProgramPaths& paths, platform::Shell& shell,
                   platform::UserInterface& ui, const std::string& anchor) {
    const std::string guide = userGuidePath(paths);
    if (guide.empty()) {
        ui.messageBox("The user guide is not installed with this copy of Selvane.",
                      platform::BoxKind::Warning);
        return;
    }
    std::string address = "file://" + guide;
    if (!anchor.empty()) address += "#" + anchor;
    if (!shell.open(address))
        ui.messageBox("The user guide could not be opened: " + guide, platform::BoxKind::Warning);
}

std::string contactText(const platform::ProgramPaths& paths) {
    std::string line = firstLine(platform::findDataFile(paths, "contact.txt"));
    return line.empty() ? kSupportText : line;
}

std::string updateAddress(const platform::ProgramPaths& paths) {
    std::string line = firstLine(platform::findDataFile(paths, "update.txt"));
    return isWebAddress(line) ? line : kProductPage;
}

void checkForUpdates(const platform::ProgramPaths& paths, platform::Shell& shell,
                     platform::UserInterface& ui) {
    const std::string address = updateAddress(paths);
    if (!shell.open(address))
        ui.messageBox("Unable to access the Internet.  Please visit " + address +
                          " using a PC which is on-line.",
                      platform::BoxKind::Warning);
}

void openMixer(const MixerLauncher& launcher, platform::UserInterface& ui) {
    if (launcher.available("pavucontrol") && launcher.start({"pavucontrol", "--tab=4"})) return;
    ui.messageBox(
        "No sound mixer was found. Install pavucontrol (PulseAudio Volume Control), or set "
        "the recording level in your desktop's sound settings.",
        platform::BoxKind::Information);
}

}  // namespace selvane::app
