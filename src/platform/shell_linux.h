#pragma once
// Shell "open" and sound playing on Linux: each starts a program in the
// background (a new session, its output discarded, never waited for by the
// caller) and reports only whether it could be started.
#include <string>
#include <vector>

#include "platform/program_launcher.h"
#include "platform/ui.h"

namespace selvane::platform {

// Starts argv[0] (looked up in PATH) with the arguments, detached; false when
// it could not be started.
bool spawnDetached(const std::vector<std::string>& argv);
// The same in the working directory (when it is not empty).
bool spawnDetachedIn(const std::vector<std::string>& argv, const std::string& workingDirectory);

// Whether an executable of that name is in PATH.
bool programInPath(const std::string& name);

// Opens documents and addresses with the desktop's opener (xdg-open); a
// target that names an executable file, or a program in PATH by its bare
// name, is run instead, so that the user's alarm and alert commands and
// script "shell" lines work as programs. The target is one name, never a
// command line.
class LinuxShell final : public Shell {
public:
    explicit LinuxShell(std::string opener = "xdg-open") : opener_(std::move(opener)) {}
    bool open(const std::string& target) override;

private:
    std::string opener_;
};

// Runs a program file: a name without a slash is looked for in the working
// directory first, then in PATH; a relative path is taken from the working
// directory. Only executable files are run (a script needs its "#!" line and
// the execute permission).
class LinuxProgramLauncher final : public ProgramLauncher {
public:
    bool launch(const std::vector<std::string>& argv,
                const std::string& workingDirectory) override;
};

// Plays a sound file with the first player found in PATH (paplay, pw-play,
// aplay), or with the given player command.
class LinuxSoundPlayer final : public SoundPlayer {
public:
    explicit LinuxSoundPlayer(std::string player = "") : player_(std::move(player)) {}
    void playAsync(const std::string& path) override;

private:
    std::string player_;
};

}  // namespace selvane::platform
