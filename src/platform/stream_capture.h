#pragma once
// Receiver audio from SDR programs instead of a sound card: raw signed
// 16-bit little-endian mono samples on a pipe (rtl_fm, sox ... on stdin) or
// in UDP datagrams (gqrx, SDR++), at any rate from 8000 to 192000 Hz. The
// samples are resampled to 48 kHz with libsamplerate and made unsigned 8-bit,
// and fill the capture buffers as the sound card's would, so the processing
// cycle decodes them live.
//
// A reader thread fills the queued buffers in order. A pipe is read only
// while a buffer is free (the writer waits, nothing is lost) and ends the
// capture at its end; UDP audio arrives in real time, and what comes while
// no buffer is free is dropped and counted, as a sound card would.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_capture.h"
#include "platform/host_port.h"
#include "platform/notice_queue.h"

namespace selvane::platform {

inline constexpr int kMinStreamRate = 8000;
inline constexpr int kMaxStreamRate = 192000;

struct StreamSource {
    enum class Kind { Pipe, Udp };
    Kind kind = Kind::Pipe;
    int fd = 0;       // the pipe (not closed here)
    HostPort listen;  // the UDP address and port to receive on
    int rate = kSampleRate;
};

// "-" is standard input; "udp:[ADDR:]PORT" (port 7355 when left out) a UDP
// port. Nothing, with the reason, for anything else.
std::optional<StreamSource> parseStreamSource(const std::string& text, int rate,
                                              std::string& error);

class StreamCapture final : public AudioCapture {
  public:
    static constexpr int kDefaultUdpPort = 7355;

    explicit StreamCapture(StreamSource source);
    ~StreamCapture() override;
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    int deviceCount() override { return 1; }
    std::optional<std::string> deviceName(int id) override;
    CaptureResult open(int deviceId) override;
    CaptureResult prepare(CaptureBuffer& buffer) override;
    CaptureResult add(CaptureBuffer& buffer) override;
    CaptureResult start() override;
    CaptureResult reset() override;
    CaptureResult unprepare(CaptureBuffer& buffer) override;
    CaptureResult close() override;
    bool finished() const override { return finished_.load(std::memory_order_acquire); }
    std::string errorDetail() const override { return detail_; }
    std::vector<std::string> takeNotices() override { return notices_.take(); }

    // One UDP datagram as the reader thread takes it off the socket: whole
    // 16-bit samples into the queued buffers, or ignored (and counted) when
    // its size is odd. Public so that a test can hand datagrams in directly.
    void takeDatagram(const std::uint8_t* bytes, std::size_t size);

    // The UDP port received on (after asking for port 0).
    int boundPort() const { return boundPort_; }
    std::uint64_t droppedSamples() const { return dropped_; }

  private:
    void run();
    void stopReader();
    // Converts 16-bit samples to 48 kHz 8-bit and fills buffers with them.
    void process(const std::int16_t* samples, std::size_t count, bool last);
    void deliver(const std::uint8_t* samples, std::size_t count);
    void endOfInput();

    StreamSource source_;
    std::string name_;
    std::string detail_;
    int socket_ = -1;
    int boundPort_ = 0;
    void* resampler_ = nullptr;  // SRC_STATE
    std::vector<float> in_, out_;
    std::vector<std::uint8_t> converted_;
    std::vector<std::int16_t> datagramSamples_;

    std::thread reader_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    std::condition_variable bufferFree_;
    std::deque<CaptureBuffer*> queue_;
    std::size_t filled_ = 0;  // bytes in the oldest queued buffer
    std::atomic<std::uint64_t> dropped_{0};
    std::uint64_t oddDatagrams_ = 0;
    NoticeQueue notices_;
};

}  // namespace selvane::platform
