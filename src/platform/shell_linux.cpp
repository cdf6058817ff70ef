#include "platform/shell_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace selvane::platform {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool inPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (!dir.empty() && isExecutableFile(dir + "/" + name)) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// The program is started after the change of directory: a relative path
// must not depend on it.
std::string absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

}  // namespace

bool programInPath(const std::string& name) {
    return inPath(name);
}

bool spawnDetached(const std::vector<std::string>& argv) {
    return spawnDetachedIn(argv, "");
}

bool spawnDetachedIn(const std::vector<std::string>& argv, const std::string& workingDirectory) {
    if (argv.empty() || argv[0].empty()) return false;
    // A double fork: the grandchild runs the program, the child exits at once
    // and is reaped here, so no zombie is left and nothing waits for the program.
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
        int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t grandchild = 0;
        int rc = ::posix_spawnp(&grandchild, args[0], nullptr, nullptr, args.data(), environ);
        ::_exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool LinuxShell::open(const std::string& target) {
    if (target.empty()) return false;
    if (isExecutableFile(target)) return spawnDetached({target});
    // A bare program name is found in PATH, as the shell finds it, unless a
    // file of that name is here to be opened.
    std::error_code ec;
    if (target.find('/') == std::string::npos && !std::filesystem::exists(target, ec) &&
        inPath(target))
        return spawnDetached({target});
    return spawnDetached({opener_, target});
}

bool LinuxProgramLauncher::launch(const std::vector<std::string>& argv,
                                  const std::string& workingDirectory) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<std::string> args = argv;
    const std::string dir = workingDirectory.empty() ? std::string(".") : workingDirectory;
    const std::string& program = argv[0];
    if (program.find('/') != std::string::npos) {
        const std::string full = program.front() == '/' ? program : dir + "/" + program;
        if (!isExecutableFile(full)) return false;
        args[0] = absolute(full);
    } else if (isExecutableFile(dir + "/" + program)) {
        args[0] = absolute(dir + "/" + program);
    } else if (!inPath(program)) {
        return false;
    }
    return spawnDetachedIn(args, workingDirectory);
}

void LinuxSoundPlayer::playAsync(const std::string& path) {
    if (!player_.empty()) {
        spawnDetached({player_, path});
        return;
    }
    for (const char* p : {"paplay", "pw-play", "aplay"}) {
        if (inPath(p)) {
            spawnDetached({p, path});
            return;
        }
    }
}

}  // namespace selvane::platform
