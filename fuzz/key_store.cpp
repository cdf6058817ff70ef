// Any values.conf under a key: the settings it gives, once saved and read
// again, are the same settings; the save succeeds and nothing crashes on the
// way (bad lines only warn).
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/settings_table.h"
#include "core/settings.h"
#include "fuzz_support.h"
#include "platform/key_store_file.h"

using namespace selvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string root = fuzz::scratchFolder() + "keys/";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root + "K", ec);
    fuzz::writeFile(root + "K/" + platform::FileKeyStore::kValuesFile, data, size);

    platform::FileKeyStore store(root);
    core::Settings first;
    FUZZ_CHECK(app::loadSettings(store, "K", first));
    FUZZ_CHECK(app::saveSettings(store, "K", first));

    core::Settings second;
    second.Subcarrier = -12345.0;  // so that a value the save dropped shows
    FUZZ_CHECK(app::loadSettings(store, "K", second));
    for (const app::SettingRow& row : app::settingsTable())
        FUZZ_CHECK(app::settingText(row, first) == app::settingText(row, second));
    return 0;
}
