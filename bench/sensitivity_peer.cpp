/*
 * Runs a peer decoder as `/bin/sh -c command` with pipes on its standard input and output. It
 * feeds the peer the receiver's 8-bit samples as 16-bit PCM, resampled with libsamplerate when the
 * peer's rate is not 48000, while a reader thread gathers the peer's output. The order of use is:
 * construct, write any number of times, then finish, which the destructor calls if needed.
 * peerMatches then splits that output into trimmed lines and counts the sent calls, lines or
 * frames it contains.
 */
#include "bench/sensitivity_peer.h"

#include <fcntl.h>
#include <samplerate.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

// Passed to posix_spawn so the peer inherits this process's environment.
extern char** environ;

namespace selvane::bench {

namespace {

// The header keeps the state as void*, and this casts it back for libsamplerate calls.
SRC_STATE* state(void* p) {
    return static_cast<SRC_STATE*>(p);
}

}  // namespace

PeerRun::PeerRun(const PeerOptions& options) : options_(options) {
    // A peer that quits before the audio ends would otherwise end this
    // process with SIGPIPE on the next write; EPIPE is handled there.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    // Close-on-exec keeps the parent's pipe ends out of the shell. If the child held the write end
    // of its own input, it would never see end of file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("peer: cannot make pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string shell = "/bin/sh";
    std::string dashC = "-c";
    // posix_spawn wants non-const char*, so local strings provide writable buffers.
    std::string command = options_.command;
    char* argv[] = {shell.data(), dashC.data(), command.data(), nullptr};
    const int rc = ::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Both child-side ends are closed above, so the reader sees end of file once the peer exits.
    toPeer_ = in[1];
    fromPeer_ = out[0];
    if (rc != 0) {
        ::close(toPeer_);
        ::close(fromPeer_);
        throw std::runtime_error("peer: cannot start /bin/sh");
    }
    // output_ is written only by this thread and read only after the join in finish. The loop ends
    // at end of file or at any error other than EINTR.
    reader_ = std::thread([this] {
        char buf[65536];
        while (true) {
            const ssize_t n = ::read(fromPeer_, buf, sizeof buf);
            if (n > 0) {
                output_.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    });
    // The input is taken to be 48000 Hz, so no resampler is made when the peer wants that rate.
    if (options_.rate != 48000) {
        int error = 0;
        resampler_ = src_new(SRC_SINC_FASTEST, 1, &error);
        if (!resampler_) throw std::runtime_error("peer: cannot make a resampler");
    }
}

PeerRun::~PeerRun() {
    if (!finished_) {
        try {
            finish();
        } catch (...) {
        }
    }
    if (resampler_) src_delete(state(resampler_));
}

// Loops over partial writes. After EPIPE or another error the input is closed, and later writes
// are dropped.
void PeerRun::writeBytes(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0 && toPeer_ >= 0) {
        const ssize_t n = ::write(toPeer_, p, bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The peer stopped reading (EPIPE): the rest goes nowhere.
            ::close(toPeer_);
            toPeer_ = -1;
            return;
        }
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
}

void PeerRun::write(const std::uint8_t* samples, std::size_t count) {
    if (!resampler_) {
        // Unsigned 8-bit samples centred on 128, scaled by 256. For example, 0 becomes -32768, 128
        // becomes 0 and 255 becomes 32512.
        pcm_.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            pcm_[i] = static_cast<std::int16_t>((static_cast<int>(samples[i]) - 128) * 256);
        writeBytes(pcm_.data(), count * sizeof(std::int16_t));
        return;
    }
    in_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        in_[i] = static_cast<float>(static_cast<int>(samples[i]) - 128) / 128.0f;
    const double ratio = static_cast<double>(options_.rate) / 48000.0;
    // Room for the resampled frames plus 64 spare. For example, 4800 samples at 8000 Hz need 800 +
    // 64.
    out_.resize(static_cast<std::size_t>(std::ceil(static_cast<double>(count) * ratio)) + 64);
    SRC_DATA d{};
    d.data_in = in_.data();
    d.input_frames = static_cast<long>(count);
    d.src_ratio = ratio;
    // end_of_input stays zero, so the resampler keeps its filter state across calls. The break
    // stops the loop when a pass makes no progress.
    while (d.input_frames > 0) {
        d.data_out = out_.data();
        d.output_frames = static_cast<long>(out_.size());
        if (src_process(state(resampler_), &d) != 0)
            throw std::runtime_error("peer: resampling failed");
        pcm_.resize(static_cast<std::size_t>(d.output_frames_gen));
        for (std::size_t i = 0; i < pcm_.size(); ++i)
            pcm_[i] = static_cast<std::int16_t>(
                std::lround(std::clamp(out_[i] * 32768.0f, -32768.0f, 32767.0f)));
        writeBytes(pcm_.data(), pcm_.size() * sizeof(std::int16_t));
        d.data_in += d.input_frames_used;
        d.input_frames -= d.input_frames_used;
        if (d.input_frames_used == 0 && d.output_frames_gen == 0) break;
    }
}

// A repeated call returns the same collected output. Closing the input lets the peer finish and
// close its output, which ends the reader, so the join must follow the close.
std::string PeerRun::finish() {
    if (finished_) return output_;
    finished_ = true;
    if (toPeer_ >= 0) ::close(toPeer_);
    toPeer_ = -1;
    if (reader_.joinable()) reader_.join();
    ::close(fromPeer_);
    int status = 0;
    // Retries on EINTR. The exit status is not used.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return output_;
}

namespace {

// Trims whitespace at both ends and drops blank lines; this is also what countLines counts.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        std::size_t b = 0;
        while (b < line.size() && std::isspace(static_cast<unsigned char>(line[b]))) ++b;
        line.erase(0, b);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Numbers on a line: runs of digits with at most one decimal point.
std::vector<double> numbersOf(const std::string& line) {
    std::vector<double> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        std::size_t j = i;
        bool point = false;
        // Accepts at most one decimal point, and only when a digit follows. For example, "12.5.3"
        // gives 12.5 and 3, and "7." gives 7. Signs are not read, so "-3" gives 3.
        while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) ||
                                   (!point && line[j] == '.' && j + 1 < line.size() &&
                                    std::isdigit(static_cast<unsigned char>(line[j + 1]))))) {
            if (line[j] == '.') point = true;
            ++j;
        }
        out.push_back(std::strtod(line.substr(i, j - i).c_str(), nullptr));
        i = j;
    }
    return out;
}

bool frameOnLine(const siggen::RtcmHeader& h, const std::vector<double>& numbers) {
    bool station = false;
    bool zcount = false;
    for (double v : numbers) {
        if (v == static_cast<double>(h.station)) station = true;
        const double z = static_cast<double>(h.zcount);
        // The count itself, its seconds at 0.6 s per count within 0.05, or count / 100 within
        // 0.005. For example, 1234 matches 1234, 740.4 or 12.34. One number on the line can set
        // both flags.
        if (std::fabs(v - z) < 1e-9 || std::fabs(v - 0.6 * z) < 0.05 + 1e-9 ||
            std::fabs(v - z / 100.0) < 0.005 + 1e-9)
            zcount = true;
    }
    return station && zcount;
}

}  // namespace

std::size_t countLines(const std::string& text) {
    return splitLines(text).size();
}

std::size_t peerMatches(const Traffic& traffic, const std::string& output, std::size_t* total) {
    const std::vector<std::string> lines = splitLines(output);
    std::size_t found = 0;
    std::size_t possible = 0;
    switch (traffic.mode) {
        case BenchMode::VhfDsc:
        case BenchMode::HfDsc:
            for (const SentItem& item : traffic.items) {
                ++possible;
                // DSC keys are searched across the whole output, not per line.
                if (output.find(item.key) != std::string::npos) ++found;
            }
            break;
        case BenchMode::Navtex: {
            // Each output line stands for one sent line at most ("NNNN" ends
            // every message).
            std::vector<bool> used(lines.size(), false);
            // Greedy matching: each sent line takes the first unused output line that contains it.
            for (const SentItem& item : traffic.items)
                for (const std::string& sent : item.textLines) {
                    ++possible;
                    for (std::size_t i = 0; i < lines.size(); ++i)
                        if (!used[i] && lines[i].find(sent) != std::string::npos) {
                            used[i] = true;
                            ++found;
                            break;
                        }
                }
            break;
        }
        case BenchMode::Dgps100:
        case BenchMode::Dgps200:
        case BenchMode::DgpsAuto: {
            std::vector<std::vector<double>> numbers;
            for (const std::string& l : lines) numbers.push_back(numbersOf(l));
            for (const SentItem& item : traffic.items)
                for (const siggen::RtcmHeader& h : item.frames) {
                    ++possible;
                    // Output lines are not used up here, so one line can match several frames.
                    for (const auto& n : numbers)
                        if (frameOnLine(h, n)) {
                            ++found;
                            break;
                        }
                }
            break;
        }
    }
    // `total` may be null when only the found count is wanted.
    if (total) *total = possible;
    return found;
}

}  // namespace selvane::bench
