// Any file offered for playback: refused with a message, or played to its end
// in blocks no longer than asked for, a raw file byte for byte.
#include <cstdint>
#include <string>

#include "core/playback_source.h"
#include "fuzz_support.h"

using selvane::core::PlaybackSource;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = selvane::fuzz::scratchFolder() + "played.wav";
    selvane::fuzz::writeFile(path, data, size);

    std::string error;
    auto source = PlaybackSource::open(path, error);
    if (!source) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(!source->describe().empty());
    constexpr std::size_t kTail = 700;
    source->setSilenceTail(kTail);

    // A converted file may announce far more than it holds; stop after a few
    // seconds of output, which is all the fuzzer can have given.
    constexpr std::uint64_t kEnough = std::uint64_t{1} << 21;
    std::uint8_t block[PlaybackSource::kBlockBytes + 16];
    std::uint64_t total = 0;
    const std::size_t asks[] = {PlaybackSource::kBlockBytes, 1, 37};
    for (int i = 0; total < kEnough; ++i) {
        const std::size_t ask = asks[i % 3];
        const std::size_t n = source->nextBlock(block, ask);
        FUZZ_CHECK(n <= ask);
        if (n == 0) break;
        total += n;
    }
    if (total < kEnough) {
        FUZZ_CHECK(total == source->fileSamplesDelivered() + kTail);
        if (source->raw()) FUZZ_CHECK(source->fileSamplesDelivered() == size);
        std::uint8_t after[4];
        FUZZ_CHECK(source->nextBlock(after, sizeof after) == 0);
    }
    return 0;
}
