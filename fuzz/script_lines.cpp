// Script lines as a user may write them: the readers of numbers, times and
// serial output that every script command goes through. Numbers come back
// only for the fields the pattern has, a time of day is never negative,
// serial data never grows beyond the line it came from, and a "wait until"
// reads as a time from 1970 on.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/script_engine.h"
#include "app/text_numbers.h"
#include "fuzz_support.h"
#include "platform/fakes/fake_clock.h"

using namespace selvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The patterns the program reads with.
    for (std::string_view pattern : {"%d:%d:%d", "%d", "%d:%d", "%d-%d-%d %d:%d:%d"}) {
        const std::size_t fields = static_cast<std::size_t>(
            std::count(pattern.begin(), pattern.end(), '%'));
        FUZZ_CHECK(app::scanNumbers(text, pattern).size() <= fields);
    }
    if (const auto seconds = app::parseHoursMinutesSeconds(text)) FUZZ_CHECK(*seconds >= 0);
    if (const auto out = app::parseSerialOutput(text)) FUZZ_CHECK(out->bytes.size() <= text.size());
    const platform::FakeClock clock(1'797'000'000, 3600);
    if (const auto at = app::waitUntilTime(text, clock, clock.now())) FUZZ_CHECK(*at >= 0);
    return 0;
}
