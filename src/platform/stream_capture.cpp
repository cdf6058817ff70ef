#include "platform/stream_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <samplerate.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/audio_capture_portaudio.h"

namespace selvane::platform {

namespace {

using namespace capture;

constexpr int kPollMs = 100;
constexpr std::size_t kReadBytes = 65536;

SRC_STATE* state(void* p) {
    return static_cast<SRC_STATE*>(p);
}

void littleEndianSamples(const std::uint8_t* bytes, std::size_t count,
                         std::vector<std::int16_t>& out) {
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}

}  // namespace

std::optional<StreamSource> parseStreamSource(const std::string& text, int rate,
                                              std::string& error) {
    if (rate < kMinStreamRate || rate > kMaxStreamRate) {
        error = "the input rate must be " + std::to_string(kMinStreamRate) + " to " +
                std::to_string(kMaxStreamRate) + " Hz, not " + std::to_string(rate);
        return std::nullopt;
    }
    StreamSource s;
    s.rate = rate;
    if (text == "-") {
        s.kind = StreamSource::Kind::Pipe;
        s.fd = STDIN_FILENO;
        return s;
    }
    if (text == "udp" || text.rfind("udp:", 0) == 0) {
        const std::string where = text.size() > 4 ? text.substr(4) : std::string();
        const std::optional<HostPort> hp =
            where.empty() ? HostPort{"0.0.0.0", StreamCapture::kDefaultUdpPort}
                          : parseHostPort(where, StreamCapture::kDefaultUdpPort, error, true);
        if (!hp) return std::nullopt;
        s.kind = StreamSource::Kind::Udp;
        s.listen = *hp;
        return s;
    }
    error = "unknown audio input \"" + text +
            "\": use - for standard input or udp:[ADDR:]PORT for UDP audio";
    return std::nullopt;
}

StreamCapture::StreamCapture(StreamSource source) : source_(std::move(source)) {
    name_ = source_.kind == StreamSource::Kind::Pipe
                ? "standard input"
                : "UDP " + toText(source_.listen);
    name_ += " (16-bit mono at " + std::to_string(source_.rate) + " Hz)";
}

StreamCapture::~StreamCapture() {
    close();
}

std::optional<std::string> StreamCapture::deviceName(int id) {
    if (id != 0) return std::nullopt;
    return name_;
}

CaptureResult StreamCapture::open(int) {
    detail_.clear();
    if (socket_ >= 0 || reader_.joinable()) return kAllocated;
    if (source_.kind == StreamSource::Kind::Udp) {
        std::string error;
        const std::optional<SocketAddress> a =
            resolveAddress(source_.listen, SOCK_DGRAM, true, error);
        if (!a) {
            detail_ = error;
            return kInvalidParameter;
        }
        socket_ = ::socket(a->family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket_ < 0 || ::bind(socket_, a->get(), a->length) != 0) {
            const int e = errno;
            detail_ = "UDP port " + std::to_string(source_.listen.port) + ": " + std::strerror(e);
            if (socket_ >= 0) ::close(socket_);
            socket_ = -1;
            return e == EADDRINUSE ? kAllocated : kError;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length);
        const std::string text = describeAddress(reinterpret_cast<sockaddr*>(&bound), length);
        boundPort_ = std::atoi(text.substr(text.rfind(':') + 1).c_str());
    } else if (::fcntl(source_.fd, F_GETFD) < 0) {
        detail_ = "standard input is closed";
        return kError;
    }
    if (source_.rate != kSampleRate) {
        int e = 0;
        resampler_ = src_new(SRC_SINC_FASTEST, 1, &e);
        if (resampler_ == nullptr) {
            detail_ = std::string("resampler: ") + src_strerror(e);
            close();
            return kError;
        }
    }
    finished_ = false;
    return kOk;
}

CaptureResult StreamCapture::prepare(CaptureBuffer& buffer) {
    buffer.flags.fetch_or(CaptureBuffer::kPrepared);
    return kOk;
}

CaptureResult StreamCapture::add(CaptureBuffer& buffer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        buffer.bytesRecorded.store(0, std::memory_order_relaxed);
        buffer.flags.fetch_and(~CaptureBuffer::kDone);
        queue_.push_back(&buffer);
    }
    bufferFree_.notify_one();
    return kOk;
}

CaptureResult StreamCapture::start() {
    if (reader_.joinable()) return kOk;
    stopping_ = false;
    reader_ = std::thread([this] { run(); });
    return kOk;
}

void StreamCapture::stopReader() {
    if (!reader_.joinable()) return;
    stopping_ = true;
    bufferFree_.notify_all();
    reader_.join();
}

CaptureResult StreamCapture::reset() {
    stopReader();
    std::lock_guard<std::mutex> lock(mutex_);
    for (CaptureBuffer* b : queue_) {
        b->bytesRecorded.store(static_cast<std::uint32_t>(b == queue_.front() ? filled_ : 0),
                               std::memory_order_relaxed);
        b->flags.fetch_or(CaptureBuffer::kDone, std::memory_order_release);
    }
    queue_.clear();
    filled_ = 0;
    return kOk;
}

CaptureResult StreamCapture::unprepare(CaptureBuffer& buffer) {
    buffer.flags.fetch_and(~CaptureBuffer::kPrepared);
    return kOk;
}

CaptureResult StreamCapture::close() {
    stopReader();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
        filled_ = 0;
    }
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (resampler_ != nullptr) src_delete(state(resampler_));
    resampler_ = nullptr;
    if (oddDatagrams_ > 0)
        notices_.post("ignored " + std::to_string(oddDatagrams_) + " UDP datagram" +
                      (oddDatagrams_ == 1 ? "" : "s") + " that did not hold whole 16-bit samples");
    oddDatagrams_ = 0;
    return kOk;
}

void StreamCapture::run() {
    const bool pipe = source_.kind == StreamSource::Kind::Pipe;
    const int fd = pipe ? source_.fd : socket_;
    std::vector<std::uint8_t> bytes(kReadBytes + 1);
    std::vector<std::int16_t> samples;
    std::size_t carried = 0;  // a pipe's odd byte waiting for its partner
    while (!stopping_) {
        if (pipe) {
            // A pipe is read only while there is somewhere to put it.
            std::unique_lock<std::mutex> lock(mutex_);
            bufferFree_.wait_for(lock, std::chrono::milliseconds(kPollMs),
                                 [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) break;
            if (queue_.empty()) continue;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready < 0 && errno != EINTR) {
            notices_.post(name_ + ": " + std::strerror(errno));
            break;
        }
        if (ready <= 0) continue;
        ssize_t n = pipe ? ::read(fd, bytes.data() + carried, kReadBytes)
                         : ::recv(fd, bytes.data(), kReadBytes, 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            notices_.post(name_ + ": " + std::strerror(errno));
            if (!pipe) continue;
            n = 0;  // an unreadable pipe ends like a finished one
        }
        if (pipe && n == 0) {
            if (carried != 0)
                notices_.post("the input ended in the middle of a sample; its last byte was dropped");
            process(nullptr, 0, true);
            endOfInput();
            return;
        }
        if (!pipe) {
            takeDatagram(bytes.data(), static_cast<std::size_t>(n));
            continue;
        }
        const std::size_t total = static_cast<std::size_t>(n) + carried;
        carried = total % 2;
        const std::size_t count = total / 2;
        littleEndianSamples(bytes.data(), count, samples);
        if (carried != 0) bytes[0] = bytes[total - 1];
        process(samples.data(), count, false);
    }
}

void StreamCapture::takeDatagram(const std::uint8_t* bytes, std::size_t size) {
    if (size % 2 != 0) {
        if (oddDatagrams_++ == 0)
            notices_.post("ignored a UDP datagram of " + std::to_string(size) +
                          " bytes: the audio port takes 16-bit mono samples");
        return;
    }
    littleEndianSamples(bytes, size / 2, datagramSamples_);
    process(datagramSamples_.data(), datagramSamples_.size(), false);
}

void StreamCapture::process(const std::int16_t* samples, std::size_t count, bool last) {
    if (resampler_ == nullptr) {
        converted_.resize(count);
        for (std::size_t i = 0; i < count; ++i) converted_[i] = sampleFromInt16(samples[i]);
        deliver(converted_.data(), count);
        return;
    }
    const double ratio = static_cast<double>(kSampleRate) / source_.rate;
    in_.resize(count);
    for (std::size_t i = 0; i < count; ++i) in_[i] = static_cast<float>(samples[i]) / 32768.0f;
    std::size_t used = 0;
    do {
        out_.resize(static_cast<std::size_t>(static_cast<double>(count - used) * ratio) + 256);
        SRC_DATA d{};
        d.data_in = in_.data() + used;
        d.input_frames = static_cast<long>(count - used);
        d.data_out = out_.data();
        d.output_frames = static_cast<long>(out_.size());
        d.src_ratio = ratio;
        d.end_of_input = last ? 1 : 0;
        if (src_process(state(resampler_), &d) != 0) return;
        used += static_cast<std::size_t>(d.input_frames_used);
        converted_.resize(static_cast<std::size_t>(d.output_frames_gen));
        for (std::size_t i = 0; i < converted_.size(); ++i)
            converted_[i] = sampleFromFloat(out_[i]);
        deliver(converted_.data(), converted_.size());
        // At the end the converter gives out what it holds until it has none.
        if (d.output_frames_gen == 0 && (last || d.input_frames_used == 0)) break;
    } while (used < count || last);
}

void StreamCapture::deliver(const std::uint8_t* samples, std::size_t count) {
    const bool pipe = source_.kind == StreamSource::Kind::Pipe;
    std::unique_lock<std::mutex> lock(mutex_);
    while (count > 0) {
        if (queue_.empty()) {
            if (!pipe) {
                dropped_ += count;
                return;
            }
            bufferFree_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
        }
        CaptureBuffer* b = queue_.front();
        const std::size_t n = std::min(count, kCaptureBufferBytes - filled_);
        std::memcpy(b->data.data() + filled_, samples, n);
        filled_ += n;
        samples += n;
        count -= n;
        if (filled_ == kCaptureBufferBytes) {
            b->bytesRecorded.store(static_cast<std::uint32_t>(filled_), std::memory_order_relaxed);
            b->flags.fetch_or(CaptureBuffer::kDone, std::memory_order_release);
            queue_.pop_front();
            filled_ = 0;
        }
    }
}

void StreamCapture::endOfInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (filled_ > 0 && !queue_.empty()) {
        CaptureBuffer* b = queue_.front();
        b->bytesRecorded.store(static_cast<std::uint32_t>(filled_), std::memory_order_relaxed);
        b->flags.fetch_or(CaptureBuffer::kDone, std::memory_order_release);
        queue_.pop_front();
        filled_ = 0;
    }
    // After the last buffer's done mark, so that whoever sees the end also
    // sees that buffer.
    finished_.store(true, std::memory_order_release);
}

}  // namespace selvane::platform
