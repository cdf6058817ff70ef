// Any content of the database files (coast stations, countries, ATIS names,
// the ship list and cache, the beacon stations) and any identity looked up in
// them: answers are single lines, and a look-up never fails on a file.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/settings.h"
#include "dgps/beacon_list.h"
#include "dsc/identity_lookup.h"
#include "dsc/ship_database.h"
#include "fuzz_support.h"

using namespace selvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const std::string folder = fuzz::scratchFolder() + "db/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const char* name :
         {"coaststn.txt", "mid_ccc.txt", "atisinfo.txt", "shipid.txt", "shipinfo.txt"}) {
        const int length = static_cast<int>(in.bits(2) % 2048);
        fuzz::writeFile(folder + name, in.chunk(static_cast<std::size_t>(length)));
    }
    core::Settings settings;
    settings.LogDirectory = folder;
    settings.ShipInfoDirectory = folder;
    settings.MMSIFilter = in.byte() % 3;
    dsc::ShipDatabase db([&](const std::string& name) { return folder + name; }, settings);

    std::istringstream stations(in.chunk(in.bits(2) % 2048));
    dgps::BeaconNames names;
    names.read(stations);
    for (int id : {-1, 0, 1, 7, 1023, 1024}) {
        const std::string& n = names.name(id);
        FUZZ_CHECK(n.empty() || (n.front() == '[' && n.back() == ']'));
    }

    while (in.remaining() >= 5) {
        int s[5];
        for (int& v : s) v = in.byte() % 128;
        dsc::CallContext ctx;
        const std::string identity = db.lookUp(s, ctx);
        fuzz::OneLineOutputs::check(identity);
        const std::string mmsi = dsc::plainIdentity(s);
        if (auto known = db.knownName(mmsi)) fuzz::OneLineOutputs::check(*known);
        if (auto atis = db.atisText(mmsi)) fuzz::OneLineOutputs::check(*atis);
    }
    return 0;
}
