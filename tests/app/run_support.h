#pragma once
// Running the real program in the app tests: the bundled samples, the time
// stamps of its lines, and a child process whose stdin the test writes and
// whose stdout and stderr it reads while the program runs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace selvane::app::test {

namespace fs = std::filesystem;

inline fs::path samplesDir() {
    return fs::path(SELVANE_TEST_DATA_DIR) / ".." / ".." / "samples";
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces every time stamp "[yy-mm-dd hh:mm:ss]" by a fixed pattern.
inline std::string maskStamps(std::string text) {
    const std::string shape = "[dd-dd-dd dd:dd:dd]";
    for (std::size_t i = 0; i + shape.size() <= text.size(); ++i) {
        bool match = true;
        for (std::size_t j = 0; j < shape.size() && match; ++j) {
            const char c = text[i + j];
            match = shape[j] == 'd' ? (c >= '0' && c <= '9') : c == shape[j];
        }
        if (match) text.replace(i, shape.size(), "[YY-MM-DD hh:mm:ss]");
    }
    return text;
}

// The audio of a sample recording (after its header) as SDR programs send
// it: signed 16-bit little-endian samples.
inline std::string samplePcm16(const std::string& name) {
    const std::string wav = slurp(samplesDir() / (name + ".wav"));
    const std::size_t data = wav.find("data") + 8;
    std::string out;
    out.reserve(2 * (wav.size() - data));
    for (std::size_t i = data; i < wav.size(); ++i) {
        const int v = (static_cast<unsigned char>(wav[i]) - 128) * 256;
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    }
    return out;
}

// The program with its three standard streams in the test's hands.
class Child {
  public:
    explicit Child(const std::vector<std::string>& args) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        outReader_ = std::thread([this, fd = out[0]] { drain(fd, out_); });
        errReader_ = std::thread([this, fd = err[0]] { drain(fd, err_); });
    }
    ~Child() {
        closeInput();
        if (pid_ > 0 && status_ < -1) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (outReader_.joinable()) outReader_.join();
        if (errReader_.joinable()) errReader_.join();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // Writes all of bytes; the program may take its time reading them.
    void write(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size() && input_ >= 0;) {
            const ssize_t n = ::write(input_, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
    }
    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    void terminate() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    // The exit status; -1 when it did not end normally.
    int wait() {
        if (status_ >= -1 || pid_ <= 0) return status_;
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        if (outReader_.joinable()) outReader_.join();
        if (errReader_.joinable()) errReader_.join();
        return status_;
    }
    // What the program has written so far.
    std::string out() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return out_;
    }
    std::string err() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return err_;
    }
    // Waits at most ms until what has been written to stdout (or stderr)
    // contains text.
    bool waitFor(const std::string& text, int ms, bool onStderr = false) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if ((onStderr ? err() : out()).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

  private:
    void drain(int fd, std::string& into) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(mutex_);
            into.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = -2;  // -2: still running
    mutable std::mutex mutex_;
    std::string out_, err_;
    std::thread outReader_, errReader_;
};

}  // namespace selvane::app::test
