#pragma once
// The program's own directories on Linux.
#include <string>

namespace selvane::platform {

struct ProgramPaths {
    // Where database files, the splash picture and contact files are read and
    // alarm files written; the default log directory. Ends with '/'.
    std::string dataDir;
    // Root of the key store and of the serial port map. Ends with '/'.
    std::string configDir;
};

// $XDG_DATA_HOME/selvane/ (default ~/.local/share/selvane/) and
// $XDG_CONFIG_HOME/selvane/ (default ~/.config/selvane/), each replaced by the
// override when it is not empty. The folders are created when missing.
ProgramPaths resolveProgramPaths(const std::string& dataDirOverride,
                                 const std::string& configDirOverride);

// Finds a read-only default file (splash, databases, the user guide) for
// name: dataDir first, then each folder of $XDG_DATA_DIRS/selvane/, then the
// program's own share/selvane/ (beside the program in a build tree, or one
// level up where it is installed). Empty when there is none.
std::string findDataFile(const ProgramPaths& paths, const std::string& name);

}  // namespace selvane::platform
