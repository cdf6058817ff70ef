#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace selvane::platform {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeDir() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// An XDG base directory: the variable when it holds an absolute path (others
// are to be ignored), else the default below the home directory.
std::string baseDir(const char* variable, const char* belowHome) {
    std::string v = env(variable);
    if (!v.empty() && v.front() == '/') return withSlash(v);
    return withSlash(homeDir()) + belowHome;
}

// Creates each missing folder of path with mode 0700; existing ones are left
// as they are. Failures show later, when a file cannot be written.
void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) == 0) ::chmod(prefix.c_str(), 0700);
    }
    if (::mkdir(path.c_str(), 0700) == 0) ::chmod(path.c_str(), 0700);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

ProgramPaths resolveProgramPaths(const std::string& dataDirOverride,
                                 const std::string& configDirOverride) {
    ProgramPaths p;
    p.dataDir = dataDirOverride.empty() ? baseDir("XDG_DATA_HOME", ".local/share/") + "selvane/"
                                        : withSlash(dataDirOverride);
    p.configDir = configDirOverride.empty() ? baseDir("XDG_CONFIG_HOME", ".config/") + "selvane/"
                                            : withSlash(configDirOverride);
    makeFolders(p.dataDir);
    makeFolders(p.configDir);
    return p;
}

std::string findDataFile(const ProgramPaths& paths, const std::string& name) {
    if (name.empty()) return "";
    if (!paths.dataDir.empty()) {
        std::string own = withSlash(paths.dataDir) + name;
        if (isRegularFile(own)) return own;
    }
    std::string dirs = env("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir.front() != '/') continue;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        std::string candidate = withSlash(dir) + "selvane/" + name;
        if (isRegularFile(candidate)) return candidate;
    }
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, static_cast<std::size_t>(n));
        dir.erase(dir.find_last_of('/') + 1);
        for (const char* below : {"share/selvane/", "../share/selvane/"}) {
            std::string candidate = dir + below + name;
            if (isRegularFile(candidate)) return candidate;
        }
    }
    return "";
}

}  // namespace selvane::platform
