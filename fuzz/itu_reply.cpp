// Any page coming back from the ship-station search, for a ship whose MMSI
// stands in the stored lines: the answer replaces the MMSI without looping
// on itself, the cache line stays one line, and the cache can be read back.
#include <cstdint>
#include <sstream>
#include <string>

#include "core/message_store.h"
#include "core/settings.h"
#include "dsc/itu_lookup.h"
#include "dsc/ship_database.h"
#include "fuzz_support.h"
#include "platform/fakes/fake_ui.h"

using namespace selvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);
    std::istringstream in(page);
    for (const std::string& value : dsc::parseItuResponse(in))
        fuzz::OneLineOutputs::check(value);

    const std::string mmsi = "235012345";
    core::Settings settings;
    settings.LogDirectory = fuzz::scratchFolder();
    std::remove((settings.LogDirectory + "shipid.txt").c_str());
    core::MessageStore store;
    for (const char* line : {"235012345 calls 002320001", "Ship 235012345 235012345;x"}) {
        store.currentLine() = line;
        store.commit(core::MessageStore::Layout::NewestOnTop);
    }
    platform::FakeUi ui;
    dsc::ItuLookup lookup(settings, store, ui);
    const auto outcome = lookup.apply(mmsi, page);
    FUZZ_CHECK(outcome.kind == dsc::ItuLookup::Outcome::Kind::Found ||
               outcome.kind == dsc::ItuLookup::Outcome::Kind::NotFound);
    fuzz::OneLineOutputs::check(outcome.replacement);

    int cacheLines = 0;
    dsc::forEachDatabaseLine(settings.LogDirectory + "shipid.txt", [&](std::string_view line) {
        ++cacheLines;
        FUZZ_CHECK(line.substr(0, 9) == mmsi);
        return true;
    });
    FUZZ_CHECK(cacheLines == 1);
    return 0;
}
