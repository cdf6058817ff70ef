#pragma once
// The Help menu's commands and the sound mixer, without the window: where
// the user guide is, what "Contact us" says, which page "Check for updates"
// opens, and how the mixer is started.
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/ui.h"

namespace selvane::app {

inline constexpr const char* kProductPage = "https://selvane.org/";
inline constexpr const char* kSupportText =
    "For help with Selvane, see its user guide (Help > Help Topics).\n"
    "Questions and reports of problems: https://selvane.org/support";
inline constexpr const char* kUserGuide = "help/index.html";

// The program's version, as --version and About show it.
std::string programVersion();

// The user guide's file, or empty when it is not installed.
std::string userGuidePath(const platform::ProgramPaths& paths);
// Opens the user guide, at the section named by `anchor` when one is given;
// a message when there is none to open.
void openUserGuide(const platform::ProgramPaths& paths, platform::Shell& shell,
                   platform::UserInterface& ui, const std::string& anchor = "");

// The first line of "contact.txt" of the program's files, or the fixed text.
std::string contactText(const platform::ProgramPaths& paths);
// The page "Check for updates" opens: the first line of "update.txt" when it
// is a web address (http or https), else the product page.
std::string updateAddress(const platform::ProgramPaths& paths);
// Opens it; a warning naming the address when the desktop could not.
void checkForUpdates(const platform::ProgramPaths& paths, platform::Shell& shell,
                     platform::UserInterface& ui);

// Starts the desktop's sound mixer (pavucontrol, on its input devices) or
// says what to use instead. `available` and `start` are the platform's (a
// program in PATH, a detached start), given so that tests need no desktop.
struct MixerLauncher {
    bool (*available)(const std::string& program);
    bool (*start)(const std::vector<std::string>& argv);
};
void openMixer(const MixerLauncher& launcher, platform::UserInterface& ui);

}  // namespace selvane::app
