// Any program arguments, and any KEY=VALUE given to --set: understood or
// refused with a message; an accepted value, written out as text and set
// again, gives the same setting.
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/settings_table.h"
#include "core/settings.h"
#include "fuzz_support.h"

using namespace selvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    std::vector<std::string> args = fuzz::split(in.rest(), '\n');
    if (args.size() > 64) args.resize(64);

    const app::CommandLine cl = app::parseCommandLine(args);
    std::vector<std::string> assignments = cl.sets;
    if (!cl.error.empty()) assignments = args;  // each word as a --set value

    core::Settings settings;
    for (const std::string& a : assignments) {
        const auto refusal = app::applySettingOverride(settings, a);
        if (refusal) {
            FUZZ_CHECK(!refusal->empty());
            continue;
        }
        const std::size_t eq = a.find('=');
        FUZZ_CHECK(eq != std::string::npos);
        const app::SettingRow* row = app::findSetting(a.substr(0, eq));
        FUZZ_CHECK(row != nullptr);
        const std::string text = app::settingText(*row, settings);
        core::Settings again = settings;
        FUZZ_CHECK(!app::applySettingOverride(again, row->key + "=" + text));
        FUZZ_CHECK(app::settingText(*row, again) == text);
    }
    return 0;
}
