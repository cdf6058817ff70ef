// Accepted calls with any symbols (values no symbol layer delivers among
// them), any check position and any flags, through the call decoding and
// every renderer: lines stay single lines and nothing is read outside the
// call's array.
#include <cstdint>

#include "dsc_chain.h"

using namespace selvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    fuzz::DscChain chain(in);
    while (!in.empty()) {
        dsc::ReceivedCall call;
        const int flags = in.byte();
        for (int& s : call.M) {
            const int b = in.byte();
            // Mostly symbols 0..127, sometimes any int.
            s = b < 0xF0 ? b & 127 : static_cast<int>(in.bits(4));
        }
        call.k = (flags & 1) ? static_cast<int>(in.bits(4)) : in.byte() % 52;
        call.allValid = flags & 2;
        call.leadValid = in.byte() % 51;
        call.eccResidue = (flags & 4) ? 0 : in.byte() & 127;
        call.oldestRingIndex = static_cast<int>(in.bits(2)) % core::kSoftRingSize;
        call.enhanced.valid = flags & 8;
        call.enhanced.latitudeMinutesAdd = (in.byte() & 127) / 100.0;
        call.enhanced.longitudeMinutesAdd = (in.byte() & 127) / 100.0;
        call.frequencyOffset = static_cast<std::int8_t>(in.byte()) * 2.0;
        chain.calls.acceptedCall(call);
        const auto texts = chain.calls.render(call);
        fuzz::OneLineOutputs::check(texts.display);
        fuzz::OneLineOutputs::check(texts.formal);
    }
    return 0;
}
