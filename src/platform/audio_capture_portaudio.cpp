#include "platform/audio_capture_portaudio.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace selvane::platform {
namespace {

using namespace capture;

// Frames per callback: 0 lets the host pick what suits the device best.
constexpr unsigned long kHostChoosesBufferSize = 0;

CaptureResult resultOf(PaError e) {
    switch (e) {
        case paNoError:
            return kOk;
        case paInvalidDevice:
            return kBadDeviceId;
        case paDeviceUnavailable:
            return kAllocated;
        case paNoDevice:
        case paNotInitialized:
            return kNoDriver;
        case paInsufficientMemory:
            return kNoMemory;
        case paSampleFormatNotSupported:
        case paInvalidSampleRate:
        case paInvalidChannelCount:
            return kNotSupported;
        case paUnanticipatedHostError: {
            // A sound card held by another program shows up as the host's
            // "busy" error rather than as paDeviceUnavailable.
            const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
            if (info != nullptr && info->hostApiType == paALSA && info->errorCode == -EBUSY)
                return kAllocated;
            return kError;
        }
        default:
            return kError;
    }
}

PaStream* asStream(void* s) {
    return static_cast<PaStream*>(s);
}

}  // namespace

// PortAudio's thread enters here; it only reaches the capture object's
// callback side.
struct CaptureCallback {
    static int run(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
        static_cast<PortAudioCapture*>(user)->onInput(input, frames);
        return paContinue;
    }
};

std::uint8_t sampleFromInt16(std::int16_t x) {
    // (x + 128) >> 8 is x / 256 rounded half up; the shift floors negatives.
    int v = ((static_cast<int>(x) + 128) >> 8) + 128;
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

std::uint8_t sampleFromFloat(float x) {
    if (std::isnan(x)) return 128;
    x = std::clamp(x, -2.0f, 2.0f);
    long v = std::lround(x * 128.0f) + 128;
    return static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
}

namespace {

// While the sound system is probed, its libraries (ALSA, JACK) print what they
// try and fail on a machine without a sound server to stderr, which would bury
// the program's own messages. The result of the probe is reported through the
// error codes instead.
int initialiseQuietly() {
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && devNull >= 0) ::dup2(devNull, STDERR_FILENO);
    const int result = Pa_Initialize();
    if (saved >= 0 && devNull >= 0) ::dup2(saved, STDERR_FILENO);
    if (devNull >= 0) ::close(devNull);
    if (saved >= 0) ::close(saved);
    return result;
}

}  // namespace

PortAudioCapture::PortAudioCapture() {
    initialised_ = initialiseQuietly() == paNoError;
    if (!initialised_) return;
    int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info != nullptr && info->maxInputChannels > 0) inputDevices_.push_back(i);
    }
}

PortAudioCapture::~PortAudioCapture() {
    if (stream_ != nullptr) close();
    if (initialised_) Pa_Terminate();
}

int PortAudioCapture::deviceCount() {
    return static_cast<int>(inputDevices_.size());
}

std::optional<std::string> PortAudioCapture::deviceName(int id) {
    if (id < 0 || id >= deviceCount()) return std::nullopt;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(inputDevices_[static_cast<std::size_t>(id)]);
    if (info == nullptr || info->name == nullptr) return std::nullopt;
    return std::string(info->name);
}

CaptureResult PortAudioCapture::open(int deviceId) {
    if (!initialised_) return kNoDriver;
    if (stream_ != nullptr) return kAllocated;

    PaDeviceIndex device;
    if (deviceId == -1) {
        device = Pa_GetDefaultInputDevice();
        if (device == paNoDevice) return kNoDriver;
    } else if (deviceId >= 0 && deviceId < deviceCount()) {
        device = inputDevices_[static_cast<std::size_t>(deviceId)];
    } else {
        return kBadDeviceId;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info == nullptr) return kBadDeviceId;

    PaStreamParameters params{};
    params.device = device;
    params.channelCount = 1;
    params.suggestedLatency = info->defaultHighInputLatency;

    // Unsigned 8-bit is what the demodulators take; cards that do not offer it
    // are read in a wider format and converted in the callback.
    constexpr struct {
        PaSampleFormat format;
        SampleKind kind;
    } kFormats[] = {{paUInt8, SampleKind::UInt8},
                    {paInt16, SampleKind::Int16},
                    {paFloat32, SampleKind::Float32}};
    params.sampleFormat = paUInt8;
    kind_ = SampleKind::UInt8;
    for (const auto& f : kFormats) {
        params.sampleFormat = f.format;
        if (Pa_IsFormatSupported(&params, nullptr, kSampleRate) == paFormatIsSupported) {
            kind_ = f.kind;
            break;
        }
        params.sampleFormat = paUInt8;
    }

    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_relaxed);
    filled_.store(0, std::memory_order_relaxed);
    dropped_.store(0, std::memory_order_relaxed);

    PaStream* stream = nullptr;
    PaError e = Pa_OpenStream(&stream, &params, nullptr, kSampleRate, kHostChoosesBufferSize,
                              paNoFlag, &CaptureCallback::run, this);
    if (e != paNoError) return resultOf(e);
    stream_ = stream;
    return kOk;
}

CaptureResult PortAudioCapture::prepare(CaptureBuffer& buffer) {
    if (stream_ == nullptr) return kInvalidHandle;
    buffer.flags.fetch_or(CaptureBuffer::kPrepared, std::memory_order_relaxed);
    return kOk;
}

CaptureResult PortAudioCapture::add(CaptureBuffer& buffer) {
    if (stream_ == nullptr) return kInvalidHandle;
    if ((buffer.flags.load(std::memory_order_relaxed) & CaptureBuffer::kPrepared) == 0)
        return kInvalidParameter;
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= kRingSize) return kInUse;
    buffer.bytesRecorded.store(0, std::memory_order_relaxed);
    buffer.flags.fetch_and(~CaptureBuffer::kDone, std::memory_order_relaxed);
    ring_[tail % kRingSize] = &buffer;
    // Publishes the slot and the cleared buffer to the callback.
    tail_.store(tail + 1, std::memory_order_release);
    return kOk;
}

CaptureResult PortAudioCapture::start() {
    if (stream_ == nullptr) return kInvalidHandle;
    if (Pa_IsStreamStopped(asStream(stream_)) == 0) return kOk;  // already running
    return resultOf(Pa_StartStream(asStream(stream_)));
}

void PortAudioCapture::stopStream() {
    // Once this returns the callback is not running and will not run again
    // until the next start(). Stopping (rather than aborting) lets the audio
    // thread leave on its own instead of being cancelled inside the host
    // library, possibly while that holds one of its locks.
    if (Pa_IsStreamStopped(asStream(stream_)) == 0) Pa_StopStream(asStream(stream_));
}

CaptureResult PortAudioCapture::reset() {
    if (stream_ == nullptr) return kInvalidHandle;
    stopStream();
    std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t tail = tail_.load(std::memory_order_acquire);
    std::size_t filled = filled_.load(std::memory_order_relaxed);
    for (std::size_t i = head; i != tail; ++i) {
        CaptureBuffer* b = ring_[i % kRingSize];
        std::size_t bytes = i == head ? filled : 0;
        b->bytesRecorded.store(static_cast<std::uint32_t>(bytes), std::memory_order_relaxed);
        b->flags.fetch_or(CaptureBuffer::kDone, std::memory_order_release);
    }
    filled_.store(0, std::memory_order_relaxed);
    head_.store(tail, std::memory_order_release);
    return kOk;
}

bool PortAudioCapture::queued(const CaptureBuffer& buffer) const {
    // Only the producer side calls this: the slots between head and tail are
    // its own writes, and a stale head errs on the side of "still queued".
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    for (std::size_t i = head_.load(std::memory_order_acquire); i != tail; ++i)
        if (ring_[i % kRingSize] == &buffer) return true;
    return false;
}

CaptureResult PortAudioCapture::unprepare(CaptureBuffer& buffer) {
    if (stream_ == nullptr) return kInvalidHandle;
    if (queued(buffer)) return kInUse;
    buffer.flags.fetch_and(~CaptureBuffer::kPrepared, std::memory_order_relaxed);
    return kOk;
}

CaptureResult PortAudioCapture::close() {
    if (stream_ == nullptr) return kInvalidHandle;
    reset();  // no buffer stays in the hands of a closed stream
    PaError e = Pa_CloseStream(asStream(stream_));
    stream_ = nullptr;
    return resultOf(e);
}

void PortAudioCapture::onInput(const void* input, unsigned long frames) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    std::size_t filled = filled_.load(std::memory_order_relaxed);
    std::size_t done = 0;
    const std::size_t total = frames;
    while (done < total) {
        if (head == tail_.load(std::memory_order_acquire)) {
            dropped_.fetch_add(total - done, std::memory_order_relaxed);
            break;
        }
        CaptureBuffer* b = ring_[head % kRingSize];
        std::size_t n = std::min(total - done, kCaptureBufferBytes - filled);
        std::uint8_t* out = b->data.data() + filled;
        if (input == nullptr) {
            std::fill_n(out, n, std::uint8_t{128});
        } else if (kind_ == SampleKind::UInt8) {
            std::copy_n(static_cast<const std::uint8_t*>(input) + done, n, out);
        } else if (kind_ == SampleKind::Int16) {
            const auto* in = static_cast<const std::int16_t*>(input) + done;
            std::transform(in, in + n, out, sampleFromInt16);
        } else {
            const auto* in = static_cast<const float*>(input) + done;
            std::transform(in, in + n, out, sampleFromFloat);
        }
        filled += n;
        done += n;
        if (filled == kCaptureBufferBytes) {
            b->bytesRecorded.store(static_cast<std::uint32_t>(filled), std::memory_order_relaxed);
            b->flags.fetch_or(CaptureBuffer::kDone, std::memory_order_release);
            filled = 0;
            ++head;
            head_.store(head, std::memory_order_release);
        }
    }
    filled_.store(filled, std::memory_order_relaxed);
}

}  // namespace selvane::platform
