#pragma once
// Sound-card capture, 48000 samples per second, 8-bit unsigned, mono, into
// one-second buffers that the backend fills on its own thread and marks done.
// The processing cycle polls the done mark on the user-interface thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvane::platform {

inline constexpr int kSampleRate = 48000;
inline constexpr std::size_t kCaptureBufferBytes = 48000;

struct CaptureBuffer {
    static constexpr std::uint32_t kDone = 1;
    static constexpr std::uint32_t kPrepared = 2;

    std::array<std::uint8_t, kCaptureBufferBytes> data{};
    // Set by the backend before it sets kDone (release); read by the cycle
    // after it sees kDone (acquire).
    std::atomic<std::uint32_t> bytesRecorded{0};
    std::atomic<std::uint32_t> flags{0};

    bool done() const { return (flags.load(std::memory_order_acquire) & kDone) != 0; }
};

// Result codes of the capture operations: 0 = success; otherwise one of the
// classic wave-device codes 1..20 (1 unspecified, 2 bad device id, 4 already
// allocated, 6 no driver, 7 no memory, 8 not supported, 11 invalid parameter ...).
using CaptureResult = int;
namespace capture {
inline constexpr CaptureResult kOk = 0;
inline constexpr CaptureResult kError = 1;
inline constexpr CaptureResult kBadDeviceId = 2;
inline constexpr CaptureResult kAllocated = 4;
inline constexpr CaptureResult kInvalidHandle = 5;
inline constexpr CaptureResult kNoDriver = 6;
inline constexpr CaptureResult kNoMemory = 7;
inline constexpr CaptureResult kNotSupported = 8;
inline constexpr CaptureResult kInvalidParameter = 11;
inline constexpr CaptureResult kInUse = 12;
}  // namespace capture

class AudioCapture {
  public:
    virtual ~AudioCapture() = default;
    virtual int deviceCount() = 0;
    // Product name of device id, nothing when its capabilities cannot be read.
    virtual std::optional<std::string> deviceName(int id) = 0;
    // Opens device id (-1: the system's default input) for 48 kHz 8-bit mono.
    virtual CaptureResult open(int deviceId) = 0;
    virtual CaptureResult prepare(CaptureBuffer& buffer) = 0;
    // Queues a prepared buffer; the backend fills queued buffers in order.
    virtual CaptureResult add(CaptureBuffer& buffer) = 0;
    virtual CaptureResult start() = 0;
    // Stops capture and hands back every queued buffer (marked done).
    virtual CaptureResult reset() = 0;
    virtual CaptureResult unprepare(CaptureBuffer& buffer) = 0;
    virtual CaptureResult close() = 0;

    // A source with an end (a pipe): true once it has ended and every
    // sample it delivered is in a buffer marked done. A sound card never ends.
    virtual bool finished() const { return false; }
    // What went wrong in the last failing operation, beyond its code
    // ("UDP port 7355: address already in use"); empty when nothing more is known.
    virtual std::string errorDetail() const { return {}; }
    // Things the user should know that happened while capturing (bad data
    // on the input); each is reported once.
    virtual std::vector<std::string> takeNotices() { return {}; }
};

// Text of a capture result code, as shown after the failing step's prefix.
const char* captureErrorText(CaptureResult code);

}  // namespace selvane::platform
