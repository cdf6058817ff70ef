#pragma once
// Two linked pseudo-terminals made by socat, for tests of serial ports: the
// symbolic links `a` and `b` in the given folder lead to the two ends, and
// what is written to one end comes out of the other.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace selvane::test {

inline bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

class PtyPair {
  public:
    // Starts socat and waits (up to 5 s) for both links. `pid` stays -1 when
    // socat could not be started; `problem` tells why there is no pair.
    explicit PtyPair(const std::filesystem::path& dir) : a(dir / "a"), b(dir / "b") {
        namespace fs = std::filesystem;
        std::string first = "pty,link=" + a.string();
        std::string second = "pty,link=" + b.string();
        std::string log = (dir / "socat.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        char* argv[] = {const_cast<char*>("socat"),
                        const_cast<char*>("-d"),
                        const_cast<char*>("-d"),
                        first.data(),
                        second.data(),
                        nullptr};
        if (::posix_spawnp(&pid, "socat", &actions, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid <= 0) {
            problem = "socat could not be started";
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        while (!(fs::is_symlink(a) && fs::is_symlink(b)) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!(fs::is_symlink(a) && fs::is_symlink(b))) {
            std::ifstream in(log);
            problem = "socat made no ptys:\n" + std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    ~PtyPair() {
        if (pid > 0) {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    std::filesystem::path a, b;
    pid_t pid = -1;
    std::string problem;
};

}  // namespace selvane::test
