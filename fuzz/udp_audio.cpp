// UDP audio as SDR programs send it, and as anyone else on the network may:
// datagrams of any size and content, at any input rate, while the processing
// cycle takes done buffers and queues them again (or does not, and audio is
// dropped). Promises: a buffer is never filled beyond its size and is marked
// done only when full (or handed back by a reset); at 48 kHz the samples in
// the buffers are exactly those of the even-sized datagrams, in order, less
// the ones that came while no buffer was free, and those are counted as
// dropped; at any other rate no more samples come out than the rate change
// makes of what went in, and silence stays silence; datagrams of an odd size
// are reported once, with their count, when the capture closes.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/audio_capture_portaudio.h"
#include "platform/stream_capture.h"

using namespace selvane;
using platform::CaptureBuffer;
using platform::kCaptureBufferBytes;

namespace {

constexpr std::array kRates{48000, 8000, 11025, 16000, 22050, 24000, 44100, 96000, 192000};
constexpr std::size_t kBuffers = 4;
std::array<CaptureBuffer, kBuffers> buffers;

// The processing cycle's side: which buffers are queued, in order, and what
// came out of them.
struct Cycle {
    platform::StreamCapture& capture;
    std::deque<std::size_t> queued;
    std::vector<std::size_t> idle;
    std::vector<std::uint8_t> received;

    void queue() {
        if (idle.empty()) return;
        const std::size_t i = idle.back();
        idle.pop_back();
        FUZZ_CHECK(capture.add(buffers[i]) == 0);
        queued.push_back(i);
    }
    // Takes the done buffers at the head of the queue, as the cycle polls.
    void take() {
        while (!queued.empty() && buffers[queued.front()].done()) {
            CaptureBuffer& b = buffers[queued.front()];
            const std::uint32_t n = b.bytesRecorded.load();
            FUZZ_CHECK(n <= kCaptureBufferBytes);
            received.insert(received.end(), b.data.begin(), b.data.begin() + n);
            idle.push_back(queued.front());
            queued.pop_front();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const std::uint8_t r = in.byte();
    const int rate = r < kRates.size() * 16
                         ? kRates[r % kRates.size()]
                         : platform::kMinStreamRate +
                               static_cast<int>(in.bits(3) % (platform::kMaxStreamRate -
                                                               platform::kMinStreamRate + 1));
    platform::StreamSource source;
    source.kind = platform::StreamSource::Kind::Udp;
    source.listen = {"127.0.0.1", 0};
    source.rate = rate;
    platform::StreamCapture capture(source);
    FUZZ_CHECK(capture.open(0) == 0);

    Cycle cycle{capture, {}, {}, {}};
    for (std::size_t i = 0; i < kBuffers; ++i) {
        buffers[i].flags = 0;
        buffers[i].bytesRecorded = 0;
        capture.prepare(buffers[i]);
        cycle.idle.push_back(i);
    }
    for (int n = in.byte() % (kBuffers + 1); n > 0; --n) cycle.queue();

    // At 48 kHz, what the buffers must hold: the samples in order, as far
    // as the queued buffers have room, the rest dropped. `inCapture` are the
    // buffers the capture still fills, the first of them `frontFilled` full.
    const bool exact = rate == platform::kSampleRate;
    std::vector<std::uint8_t> expected;
    std::uint64_t expectedDropped = 0, sentSamples = 0, oddDatagrams = 0;
    std::deque<std::size_t> inCapture = cycle.queued;
    std::size_t frontFilled = 0;
    bool silent = true;
    std::vector<std::uint8_t> datagram;

    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        if (op % 4 == 2) {
            cycle.take();
            continue;
        }
        if (op % 4 == 3) {
            const std::size_t before = cycle.queued.size();
            cycle.queue();
            if (cycle.queued.size() > before) inCapture.push_back(cycle.queued.back());
            continue;
        }
        // A datagram: its length, then its bytes (repeated when the input has
        // fewer, so that large datagrams cost little input).
        std::size_t length = in.bits(2) & 0x0FFF;
        if (op & 0x40) length *= 16;
        const std::string bytes = in.chunk(length);
        datagram.assign(length, 0);
        for (std::size_t i = 0; i < length && !bytes.empty(); ++i)
            datagram[i] = static_cast<std::uint8_t>(bytes[i % bytes.size()]);
        capture.takeDatagram(datagram.data(), datagram.size());
        if (length % 2 != 0) {
            ++oddDatagrams;
            continue;
        }
        const std::size_t count = length / 2;
        sentSamples += count;
        const std::size_t room = inCapture.size() * kCaptureBufferBytes - frontFilled;
        const std::size_t kept = std::min(count, room);
        for (std::size_t i = 0; i < count; ++i) {
            const auto s = static_cast<std::int16_t>(datagram[2 * i] | (datagram[2 * i + 1] << 8));
            silent = silent && s == 0;
            if (i < kept) expected.push_back(platform::sampleFromInt16(s));
        }
        expectedDropped += count - kept;
        if (exact) {
            frontFilled += kept;
            while (frontFilled >= kCaptureBufferBytes && !inCapture.empty()) {
                inCapture.pop_front();
                frontFilled -= kCaptureBufferBytes;
            }
            // The buffers the model completed are done, the others not.
            const std::size_t done = cycle.queued.size() - inCapture.size();
            for (std::size_t k = 0; k < cycle.queued.size(); ++k)
                FUZZ_CHECK(buffers[cycle.queued[k]].done() == (k < done));
        } else {
            // No exact model after a rate change: the capture fills what is
            // not done yet.
            inCapture.clear();
            for (std::size_t idx : cycle.queued)
                if (!buffers[idx].done()) inCapture.push_back(idx);
            frontFilled = 0;
        }
    }
    // The cycle stops: every queued buffer comes back, the front one with
    // what it holds.
    capture.reset();
    cycle.take();
    FUZZ_CHECK(cycle.queued.empty());
    const std::uint64_t out = cycle.received.size() + capture.droppedSamples();
    if (exact) {
        FUZZ_CHECK(cycle.received == expected);
        FUZZ_CHECK(capture.droppedSamples() == expectedDropped);
    } else {
        // The converter holds back a little and invents nothing.
        const double made = static_cast<double>(sentSamples) * platform::kSampleRate / rate;
        FUZZ_CHECK(static_cast<double>(out) <= made + 2.0);
        if (silent)
            for (std::uint8_t b : cycle.received) FUZZ_CHECK(b == platform::sampleFromInt16(0));
    }
    capture.close();
    const std::vector<std::string> notices = capture.takeNotices();
    std::size_t oddNotices = 0;
    for (const std::string& n : notices) {
        if (n.rfind("ignored a UDP datagram of ", 0) == 0) ++oddNotices;
        if (n.rfind("ignored " + std::to_string(oddDatagrams) + " UDP datagram", 0) == 0)
            ++oddNotices;
    }
    FUZZ_CHECK(oddNotices == (oddDatagrams > 0 ? 2u : 0u));
    return 0;
}
