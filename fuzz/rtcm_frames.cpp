// Frames as the framing hands them on, with any field values (out of range
// included) and any data words: every message type's decoding reads only the
// words it was given and writes whole lines.
#include <cstdint>
#include <sstream>
#include <string>

#include "core/decoder_outputs.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "dgps/beacon_list.h"
#include "dgps/rtcm_messages.h"
#include "fuzz_support.h"
#include "platform/fakes/fake_clock.h"

using namespace selvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    core::Settings settings;
    settings.DgpsType = static_cast<std::int32_t>(in.bits(1)) - 1;
    settings.logmessages = 1;
    dgps::BeaconNames names;
    std::istringstream stations(in.text(200));  // lines of the station file
    names.read(stations);

    core::MessageStore store;
    fuzz::OneLineOutputs outputs;
    platform::FakeClock clock;
    const std::string rate = "100bps";
    dgps::RtcmMessageDecoder decoder(settings, store, outputs, clock, names, rate);

    while (!in.empty()) {
        dgps::RtcmFrame f;
        const int wide = in.byte();
        // Mostly fields within their bits, sometimes any int at all.
        auto field = [&](int mask) {
            return (wide & 1) ? static_cast<int>(in.bits(4)) : static_cast<int>(in.bits(2)) & mask;
        };
        f.messageType = field(63);
        f.stationId = field(1023);
        f.zCount = field(8191);
        f.sequence = field(7);
        f.length = field(31);
        f.health = field(7);
        f.wordCount = static_cast<int>(in.byte() % (dgps::kRtcmMaxDataWords + 1));
        for (int w = 0; w < f.wordCount; ++w) f.words[static_cast<std::size_t>(w)] = in.bits(3);
        f.allWordsGood = wide & 2;
        decoder.writeRtcmHeader(f);
        if (f.allWordsGood) decoder.decodeRtcmBody(f);

        (void)dgps::rtcmHeaderText(f, names);
        (void)dgps::rtcmType3Text(f, names);
        for (const std::string& line : dgps::rtcmType7Texts(f, names))
            FUZZ_CHECK(line.find('\n') == std::string::npos);
        (void)dgps::rtcmType16Text(f);
    }
    return 0;
}
