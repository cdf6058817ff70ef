// SDR audio as a capture device: 16-bit samples from a pipe or UDP datagrams
// into the one-second buffers, resampled from any rate, with the end of a pipe,
// a half sample, odd datagrams and a port in use handled.
#include "platform/stream_capture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/audio_capture_portaudio.h"

namespace selvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Drives a capture device as the processing cycle does: four queued buffers,
// each done one taken and queued again; collects the samples in order.
struct Cycle {
    explicit Cycle(AudioCapture& c) : capture(c) {
        EXPECT_EQ(capture.open(0), 0) << capture.errorDetail();
        for (auto& b : buffers) {
            capture.prepare(b);
            capture.add(b);
        }
        capture.start();
    }
    ~Cycle() {
        capture.reset();
        for (auto& b : buffers) capture.unprepare(b);
        capture.close();
    }
    // Until the device has finished, or `until` samples came, or time is up.
    void run(std::size_t until, int ms = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end && samples.size() < until) {
            CaptureBuffer& b = buffers[next];
            if (b.done()) {
                const auto n = b.bytesRecorded.load();
                samples.insert(samples.end(), b.data.begin(), b.data.begin() + n);
                capture.add(b);
                next = (next + 1) % buffers.size();
            } else if (capture.finished()) {
                return;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    AudioCapture& capture;
    std::array<CaptureBuffer, 4> buffers{};
    std::size_t next = 0;
    std::vector<std::uint8_t> samples;
};

std::vector<std::int16_t> tone(int rate, double hz, double seconds) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(12000.0 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
    return s;
}

// Writes the samples (and any extra bytes) into a pipe from a thread.
struct Pipe {
    Pipe(std::vector<std::int16_t> samples, std::string extra = {}) {
        EXPECT_EQ(::pipe(fds), 0);
        writer = std::thread([this, samples = std::move(samples), extra] {
            std::string bytes;
            for (std::int16_t v : samples) {
                bytes += static_cast<char>(v & 0xFF);
                bytes += static_cast<char>((v >> 8) & 0xFF);
            }
            bytes += extra;
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t n = ::write(fds[1], bytes.data() + at, bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(fds[1]);
        });
    }
    ~Pipe() {
        writer.join();
        ::close(fds[0]);
    }
    StreamSource source(int rate) const { return StreamSource{StreamSource::Kind::Pipe, fds[0], {}, rate}; }
    int fds[2] = {-1, -1};
    std::thread writer;
};

// Zero crossings per second of the 8-bit samples (128 is zero).
double crossingsPerSecond(const std::vector<std::uint8_t>& s, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 128) != (s[i] < 128);
    return n * static_cast<double>(kSampleRate) / static_cast<double>(to - from);
}

TEST(StreamSourceText, InputsAndRates) {
    std::string error;
    EXPECT_EQ(parseStreamSource("-", 48000, error)->kind, StreamSource::Kind::Pipe);
    const auto udp = parseStreamSource("udp", 8000, error);
    ASSERT_TRUE(udp);
    EXPECT_EQ(udp->listen.port, 7355);
    EXPECT_EQ(parseStreamSource("udp:7400", 48000, error)->listen.host, "0.0.0.0");
    EXPECT_EQ(parseStreamSource("udp:127.0.0.1:7401", 192000, error)->listen.port, 7401);
    for (const auto& [text, rate] : std::vector<std::pair<std::string, int>>{
             {"tcp:7355", 48000}, {"udp:host:99999", 48000}, {"-", 7999}, {"-", 192001}}) {
        error.clear();
        EXPECT_FALSE(parseStreamSource(text, rate, error)) << text << " " << rate;
        EXPECT_FALSE(error.empty());
    }
}

TEST(StreamCapturePipe, SamplesInOrderThenTheEndWithItsLastPartBuffer) {
    std::vector<std::int16_t> ramp(2 * kSampleRate + 1234);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::int16_t>(static_cast<int>(i % 65536) - 32768);
    Pipe pipe(ramp, "\x01");  // and half a sample
    StreamCapture capture(pipe.source(kSampleRate));
    Cycle cycle(capture);
    cycle.run(ramp.size() + 1);
    EXPECT_TRUE(capture.finished());
    ASSERT_EQ(cycle.samples.size(), ramp.size());
    for (std::size_t i = 0; i < ramp.size(); i += 997)
        ASSERT_EQ(cycle.samples[i], sampleFromInt16(ramp[i])) << i;
    const std::vector<std::string> notices = capture.takeNotices();
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_NE(notices[0].find("middle of a sample"), std::string::npos);
}

class StreamCaptureRates : public ::testing::TestWithParam<int> {};

TEST_P(StreamCaptureRates, ResampledToTheReceiverRateKeepingTheTone) {
    const int rate = GetParam();
    Pipe pipe(tone(rate, 1000.0, 3.0));
    StreamCapture capture(pipe.source(rate));
    Cycle cycle(capture);
    cycle.run(10 * kSampleRate);
    ASSERT_TRUE(capture.finished());
    EXPECT_NEAR(static_cast<double>(cycle.samples.size()), 3.0 * kSampleRate, 0.002 * kSampleRate);
    EXPECT_NEAR(crossingsPerSecond(cycle.samples, kSampleRate / 2, 5 * kSampleRate / 2), 2000.0, 4.0);
}

INSTANTIATE_TEST_SUITE_P(FromSdrPrograms, StreamCaptureRates,
                         ::testing::Values(8000, 11025, 22050, 44100, 96000, 192000));

int udpSender() {
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

void sendTo(int fd, int port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to),
              static_cast<ssize_t>(bytes.size()));
}

TEST(StreamCaptureUdp, DatagramsFillBuffersAndOddOnesAreIgnored) {
    StreamCapture capture(StreamSource{StreamSource::Kind::Udp, 0, {"127.0.0.1", 0}, kSampleRate});
    Cycle cycle(capture);
    ASSERT_GT(capture.boundPort(), 0);
    const int fd = udpSender();
    sendTo(fd, capture.boundPort(), "odd");
    const std::string block(2 * 4800, '\x40');  // 0x4040 each
    for (int i = 0; i < 10; ++i) {
        sendTo(fd, capture.boundPort(), block);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cycle.run(kSampleRate);
    ::close(fd);
    ASSERT_EQ(cycle.samples.size(), static_cast<std::size_t>(kSampleRate));
    EXPECT_EQ(cycle.samples.front(), sampleFromInt16(0x4040));
    EXPECT_FALSE(capture.finished());  // UDP audio has no end
    const std::vector<std::string> notices = capture.takeNotices();
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_NE(notices[0].find("3 bytes"), std::string::npos);

    // A second receiver on the same port is told why it cannot have it.
    StreamCapture second(
        StreamSource{StreamSource::Kind::Udp, 0, {"127.0.0.1", capture.boundPort()}, kSampleRate});
    EXPECT_EQ(second.open(0), 4);
    EXPECT_NE(second.errorDetail().find("in use"), std::string::npos) << second.errorDetail();
}

}  // namespace
}  // namespace selvane::platform
