// RTCM frames as bit streams on a soft-value ring, at either rate: frames
// built from the fuzzer's bytes (any type, station, length and data words,
// with parity as sent and then a few bits flipped), or raw soft values of
// any kind (NaN and infinities among them). The framing and the message
// decoding must take whatever passes parity.
#include <cstdint>
#include <string>
#include <vector>

#include "core/decoder_outputs.h"
#include "core/decoder_rings.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "dgps/dgps_decoder.h"
#include "fuzz_support.h"
#include "platform/fakes/fake_clock.h"
#include "siggen/rtcm.h"

using namespace selvane;

namespace {

// Frames until the bytes run out; D29*/D30* carried from word to word.
std::vector<std::uint8_t> frameBits(fuzz::Bytes& in) {
    siggen::RtcmBitWriter writer(false, false);
    std::vector<std::uint8_t> bits{0, 0};
    while (in.remaining() >= 6) {
        siggen::RtcmHeader h;
        h.type = 1 + in.byte() % 63;
        h.station = static_cast<int>(in.bits(2) % 1024);
        h.zcount = static_cast<int>(in.bits(2) % 6000);
        const int b = in.byte();
        h.sequence = b & 7;
        h.health = (b >> 3) & 7;
        const int announced = in.byte() & 31;
        writer.word(siggen::rtcmHeaderWord1(h));
        writer.word(siggen::rtcmHeaderWord2(h, announced));
        for (int w = 0; w < announced && in.remaining() >= 3; ++w) writer.word(in.bits(3));
    }
    for (std::uint8_t bit : writer.bits()) bits.push_back(bit);
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const int flags = in.byte();
    const bool rawValues = flags & 1;
    const bool rate200 = flags & 2;
    const int flips = (flags >> 2) & 7;
    core::Settings settings;
    settings.DgpsType = in.byte() % 3;
    settings.logmessages = 1;

    core::DecoderRings rings;
    core::MessageStore store;
    fuzz::OneLineOutputs outputs;
    platform::FakeClock clock;
    dgps::DgpsDecoder decoder(settings, rings, store, outputs, clock);
    decoder.beaconNames().set(static_cast<int>(in.bits(2) % 1024), "fuzz");

    core::SoftBitRing& ring = rate200 ? rings.ring200 : rings.ring;
    auto store1 = [&](double v) {
        ring.store(v);
        if (!rings.countdownExpired()) return;
        if (rate200)
            decoder.rtcmDecode200();
        else
            decoder.rtcmDecode100();
    };

    std::uint64_t before = store.commits();
    if (rawValues) {
        while (in.remaining() >= 8) store1(in.rawDouble());
    } else {
        std::vector<std::uint8_t> bits = frameBits(in);
        for (int i = 0; i < flips && !bits.empty(); ++i)
            bits[static_cast<std::size_t>(data[i % size] * 7919u) % bits.size()] ^= 1;
        for (std::uint8_t bit : bits)
            for (int q = 0; q < 4; ++q) store1(bit ? 1.0 : -1.0);
    }
    // Let the last frame pass the whole ring.
    for (int i = 0; i < core::kSoftRingSize; ++i) store1(i & 4 ? 1.0 : -1.0);
    FUZZ_CHECK(store.commits() >= before);
    FUZZ_CHECK(rings.decodeCountdown >= 0);
    return 0;
}
