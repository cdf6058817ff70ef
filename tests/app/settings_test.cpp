#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/settings_table.h"
#include "platform/key_store_file.h"

namespace selvane::app {
namespace {

namespace fs = std::filesystem;
using core::Settings;

fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "selvane-settings-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    return fs::path(made);
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const void* addressOf(const FieldRef& f) {
    return std::visit([](auto* p) -> const void* { return p; }, f);
}

bool sameValue(const SettingRow& row, Settings& a, Settings& b) {
    FieldRef fb = row.field(b);
    return std::visit([&fb](auto* pa) { return *pa == *std::get<decltype(pa)>(fb); }, row.field(a));
}

// A value for every setting that differs from its default and from every
// other setting: negative integers, doubles that need all 17 digits, and
// texts with quotes, a backslash and the Windows-1252 degree sign.
Settings everyFieldChanged() {
    Settings s;
    int i = 0;
    for (const SettingRow& row : settingsTable()) {
        ++i;
        struct Setter {
            int i;
            const std::string& key;
            void operator()(std::int32_t* v) const { *v = -1000 * i - 7; }
            void operator()(double* v) const { *v = i / 3.0 + 0.1; }
            void operator()(core::Rect* v) const { *v = {-i, i, 2 * i + 1, -7}; }
            void operator()(std::string* v) const { *v = "\"" + key + "\" at 45\xB0N \\ end"; }
        };
        std::visit(Setter{i, row.key}, row.field(s));
    }
    return s;
}

// Lines holding part, leaving out comments.
std::size_t countLines(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && line.find(part) != std::string::npos) ++n;
    return n;
}

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = makeTempDir();
        store = std::make_unique<platform::FileKeyStore>(root.string());
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path mainFolder() const { return root / "SOFTWARE" / "Ardwyn" / "Selvane"; }

    fs::path root;
    std::unique_ptr<platform::FileKeyStore> store;
};

TEST(SettingsTable, EveryRowIsItsOwnFieldOfTheRightType) {
    const auto& table = settingsTable();
    Settings s;
    std::set<std::string> keys, lowerKeys;
    std::set<const void*> fields;
    std::map<Encoding, int> perEncoding;
    for (const SettingRow& row : table) {
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(keys.insert(row.key).second) << "duplicate key";
        std::string lower = row.key;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(lowerKeys.insert(lower).second) << "keys must differ in more than case";
        EXPECT_TRUE(fields.insert(addressOf(row.field(s))).second) << "two rows share a field";
        EXPECT_FALSE(row.description.empty());
        const std::size_t expectedAlternative = row.encoding == Encoding::D   ? 0
                                                : row.encoding == Encoding::F ? 1
                                                : row.encoding == Encoding::R ? 2
                                                                              : 3;
        EXPECT_EQ(row.field(s).index(), expectedAlternative);
        ++perEncoding[row.encoding];
    }
    EXPECT_EQ(perEncoding[Encoding::F], 35);
    EXPECT_EQ(perEncoding[Encoding::D], 107);  // with the NMEA frequency, the input rate,
                                               // SoftModem, SoftDecisions and
                                               // DgpsSoftReceiver
    EXPECT_EQ(perEncoding[Encoding::R], 2);
    EXPECT_EQ(perEncoding[Encoding::S], 83);  // with the ITU address, outputs and input

    for (const char* key : {"QuickZoom1", "QuickZoom10", "QuickLat10", "QuickLon1",
                            "ExcludeMMSI(00)", "ExcludeMMSI(49)", "AlertString00", "AlertString49",
                            "Quick1", "Quick10", "logmessages", "baudscale"})
        EXPECT_NE(findSetting(key), nullptr) << key;
    EXPECT_EQ(findSetting("QuickZoom0"), nullptr);
    EXPECT_EQ(findSetting("ExcludeMMSI(50)"), nullptr);
    EXPECT_EQ(findSetting("AlertString50"), nullptr);
    EXPECT_EQ(table.front().key, "Subcarrier");
    EXPECT_EQ(table.back().key, "AudioInputRate");

    // Array rows reach the right element.
    auto* slot7 = std::get<std::int32_t*>(findSetting("ExcludeMMSI(07)")->field(s));
    EXPECT_EQ(slot7, &s.ExcludeMMSI[7]);
    auto* quick10 = std::get<std::string*>(findSetting("Quick10")->field(s));
    EXPECT_EQ(quick10, &s.Quick[9]);
}

TEST(SettingsTable, KeyPaths) {
    EXPECT_EQ(std::string(kMainKeyPath), "SOFTWARE\\Ardwyn\\Selvane");
    EXPECT_EQ(configurationKeyPath('A'), "SOFTWARE\\Ardwyn\\Selvane\\A");
    EXPECT_EQ(configurationKeyPath('O'), "SOFTWARE\\Ardwyn\\Selvane\\O");
    for (char bad : {'P', 'a', '@', '\0', '1'}) EXPECT_FALSE(configurationKeyPath(bad)) << bad;
}

TEST_F(SettingsStoreTest, FirstStartReadsNothingAndTheSaveWritesEverything) {
    Settings s;
    s.Subcarrier = 1234.0;  // what the caller had before loading stays
    EXPECT_FALSE(loadSettings(*store, kMainKeyPath, s));
    EXPECT_EQ(s.Subcarrier, 1234.0);
    EXPECT_EQ(fs::file_size(mainFolder() / "values.conf"), 0u) << "the key is created empty";

    ASSERT_TRUE(saveSettings(*store, kMainKeyPath, Settings{}));
    const std::string text = slurp(mainFolder() / "values.conf");
    EXPECT_EQ(countLines(text, " = "), settingsTable().size()) << text;
    EXPECT_EQ(countLines(text, " = D "), 107u);
    EXPECT_EQ(countLines(text, " = S "), 83u);
    EXPECT_NE(text.find("\nSubcarrier = F 1700\n"), std::string::npos);
    EXPECT_NE(text.find("\nExcludeMMSI(49) = D 0\n"), std::string::npos);
    EXPECT_NE(text.find("\nUdpSourceIdent = S \"Selvane 1\"\n"), std::string::npos);

    Settings again;
    EXPECT_TRUE(loadSettings(*store, kMainKeyPath, again));
    EXPECT_EQ(again.Subcarrier, 1700.0);
}

TEST_F(SettingsStoreTest, EverySettingSurvivesARoundTrip) {
    Settings saved = everyFieldChanged();
    ASSERT_TRUE(saveSettings(*store, *configurationKeyPath('C'), saved));

    Settings loaded;
    Settings defaults;
    ASSERT_TRUE(loadSettings(*store, *configurationKeyPath('C'), loaded));
    for (const SettingRow& row : settingsTable()) {
        EXPECT_TRUE(sameValue(row, loaded, saved))
            << row.key << ": " << settingText(row, loaded) << " vs " << settingText(row, saved);
        EXPECT_FALSE(sameValue(row, loaded, defaults)) << row.key << " did not change";
    }
}

TEST_F(SettingsStoreTest, ConfigurationsAreSeparateKeys) {
    Settings a;
    a.Subcarrier = 1000.5;
    a.Quick[2] = "a.bmp";
    Settings o;
    o.Subcarrier = 2000.25;
    ASSERT_TRUE(saveSettings(*store, *configurationKeyPath('A'), a));
    ASSERT_TRUE(saveSettings(*store, *configurationKeyPath('O'), o));
    EXPECT_TRUE(fs::is_regular_file(mainFolder() / "A" / "values.conf"));
    EXPECT_TRUE(fs::is_regular_file(mainFolder() / "O" / "values.conf"));

    Settings s;
    EXPECT_TRUE(loadSettings(*store, *configurationKeyPath('A'), s));
    EXPECT_EQ(s.Subcarrier, 1000.5);
    EXPECT_EQ(s.Quick[2], "a.bmp");
    EXPECT_TRUE(loadSettings(*store, *configurationKeyPath('O'), s));
    EXPECT_EQ(s.Subcarrier, 2000.25);
    EXPECT_EQ(s.Quick[2], "") << "O stores its own (empty) quick chart 3";

    // A configuration never saved is created empty and changes nothing.
    const Settings before = s;
    EXPECT_FALSE(loadSettings(*store, *configurationKeyPath('B'), s));
    EXPECT_EQ(fs::file_size(mainFolder() / "B" / "values.conf"), 0u);
    for (const SettingRow& row : settingsTable()) {
        Settings copy = before;
        EXPECT_TRUE(sameValue(row, s, copy)) << row.key;
    }
    EXPECT_FALSE(fs::exists(mainFolder() / "values.conf")) << "the main key was not touched";
}

TEST_F(SettingsStoreTest, MisfittingValuesKeepTheCurrentField) {
    {
        bool existed = false;
        auto key = store->createKey(kMainKeyPath, existed);
        key->writeString("FTPserver", std::string(126, 's'));
        key->writeString("Mapname", std::string(127, 'm'));
        key->writeDword("Subcarrier", 1500);        // F stored as D
        key->writeString("HFinv", "1");             // D stored as S
        key->writeDouble("MainWndPlace", 3.0);      // R stored as F
        key->writeRect("UdpDestIP", {1, 2, 3, 4});  // S stored as R
        key->writeDword("NavArea", 7);              // fits
        ASSERT_TRUE(key->close());
    }
    Settings s;
    s.Mapname = "keep.bmp";
    s.HFinv = 5;
    EXPECT_TRUE(loadSettings(*store, kMainKeyPath, s));
    EXPECT_EQ(s.FTPserver, std::string(126, 's')) << "126 characters load";
    EXPECT_EQ(s.Mapname, "keep.bmp") << "127 characters are ignored";
    EXPECT_EQ(s.Subcarrier, 1700.0);
    EXPECT_EQ(s.HFinv, 5);
    EXPECT_EQ(s.MainWndPlace, (core::Rect{0, 0, 0, 0}));
    EXPECT_EQ(s.UdpDestIP, "127.0.0.1");
    EXPECT_EQ(s.NavArea, 7);
}

TEST_F(SettingsStoreTest, AStoreThatCannotBeOpenedChangesNothing) {
    std::ofstream(root / "file") << "x";
    platform::FileKeyStore broken((root / "file").string());
    Settings s;
    s.NavArea = 9;
    EXPECT_FALSE(loadSettings(broken, kMainKeyPath, s));
    EXPECT_EQ(s.NavArea, 9);
    EXPECT_FALSE(saveSettings(broken, kMainKeyPath, s));
}

TEST(SettingOverride, EachEncodingTakesGoodValues) {
    Settings s;
    EXPECT_EQ(applySettingOverride(s, "HFinv=1"), std::nullopt);
    EXPECT_EQ(s.HFinv, 1);
    EXPECT_EQ(applySettingOverride(s, "ExcludeMMSI(03)=-2147483648"), std::nullopt);
    EXPECT_EQ(s.ExcludeMMSI[3], -2147483647 - 1);
    EXPECT_EQ(applySettingOverride(s, "NavArea=+2147483647"), std::nullopt);
    EXPECT_EQ(s.NavArea, 2147483647);
    EXPECT_EQ(applySettingOverride(s, "Subcarrier=1234.5"), std::nullopt);
    EXPECT_EQ(s.Subcarrier, 1234.5);
    EXPECT_EQ(applySettingOverride(s, "QuickLat10=-3.5e1"), std::nullopt);
    EXPECT_EQ(s.QuickLat[9], -35.0);
    EXPECT_EQ(applySettingOverride(s, "MainWndPlace=1,2,3,4"), std::nullopt);
    EXPECT_EQ(s.MainWndPlace, (core::Rect{1, 2, 3, 4}));
    EXPECT_EQ(applySettingOverride(s, "FloatPlace= -1 , -2,3   4 "), std::nullopt);
    EXPECT_EQ(s.FloatPlace, (core::Rect{-1, -2, 3, 4}));
    EXPECT_EQ(applySettingOverride(s, "UdpSourceIdent=Coast=7 \xB0"), std::nullopt);
    EXPECT_EQ(s.UdpSourceIdent, "Coast=7 \xB0") << "the value is all after the first '='";
    EXPECT_EQ(applySettingOverride(s, "FTPdirectory="), std::nullopt);
    EXPECT_EQ(s.FTPdirectory, "");
    EXPECT_EQ(applySettingOverride(s, "Mapname=" + std::string(126, 'm')), std::nullopt);
    EXPECT_EQ(s.Mapname.size(), 126u);
    EXPECT_EQ(applySettingOverride(s, "subcarrier=1000"), std::nullopt) << "case is forgiven";
    EXPECT_EQ(s.Subcarrier, 1000.0);
}

TEST(SettingOverride, BadValuesAreRefusedAndLeaveTheField) {
    const Settings defaults;
    const std::pair<const char*, const char*> bad[] = {
        {"HFinv=", "whole number"},
        {"HFinv=1.5", "whole number"},
        {"HFinv=12abc", "whole number"},
        {"HFinv=0x10", "whole number"},
        {"HFinv=+-1", "whole number"},
        {"NavArea=2147483648", "whole number"},
        {"NavArea=-2147483649", "whole number"},
        {"Subcarrier=abc", "finite number"},
        {"Subcarrier=", "finite number"},
        {"Subcarrier=1700Hz", "finite number"},
        {"Subcarrier=nan", "finite number"},
        {"Subcarrier=inf", "finite number"},
        {"Subcarrier=1e400", "finite number"},
        {"MainWndPlace=1,2,3", "four whole numbers"},
        {"MainWndPlace=1,2,3,4,5", "four whole numbers"},
        {"MainWndPlace=1,,2,3", "four whole numbers"},
        {"MainWndPlace=1,2,3,x", "four whole numbers"},
        {"MainWndPlace=1234", "four whole numbers"},
    };
    for (const auto& [assignment, expected] : bad) {
        Settings s;
        auto error = applySettingOverride(s, assignment);
        ASSERT_TRUE(error.has_value()) << assignment;
        const std::string key =
            std::string(assignment).substr(0, std::string(assignment).find('='));
        EXPECT_EQ(error->rfind(key, 0), 0u) << *error << " names the key";
        EXPECT_NE(error->find(expected), std::string::npos) << *error;
        EXPECT_EQ(error->find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(settingText(*findSetting(key), s), settingText(*findSetting(key), defaults))
            << assignment;
    }

    Settings s;
    auto tooLong = applySettingOverride(s, "FTPserver=" + std::string(127, 'x'));
    ASSERT_TRUE(tooLong);
    EXPECT_NE(tooLong->find("at most 126"), std::string::npos) << *tooLong;
    EXPECT_EQ(s.FTPserver, defaults.FTPserver);

    auto noEquals = applySettingOverride(s, "HFinv");
    ASSERT_TRUE(noEquals);
    EXPECT_NE(noEquals->find("KEY=VALUE"), std::string::npos);
    EXPECT_TRUE(applySettingOverride(s, "=5"));
}

TEST(SettingOverride, UnknownKeysAreNamedWithCloseMatches) {
    Settings s;
    auto typo = applySettingOverride(s, "Subcarier=1000");
    ASSERT_TRUE(typo);
    EXPECT_NE(typo->find("\"Subcarier\""), std::string::npos) << *typo;
    EXPECT_NE(typo->find("did you mean Subcarrier?"), std::string::npos) << *typo;

    auto far = applySettingOverride(s, "Volume=11");
    ASSERT_TRUE(far);
    EXPECT_NE(far->find("\"Volume\""), std::string::npos) << *far;
    EXPECT_EQ(far->find("did you mean"), std::string::npos) << *far;
    EXPECT_EQ(s.Subcarrier, 1700.0);
}

TEST(SettingOverride, RestoreCopiesOnlyTheNamedSetting) {
    const Settings loaded;
    Settings now;
    ASSERT_EQ(applySettingOverride(now, "Subcarrier=1000"), std::nullopt);
    ASSERT_EQ(applySettingOverride(now, "QuickZoom3=4"), std::nullopt);
    ASSERT_EQ(applySettingOverride(now, "AlertString12=MAYDAY"), std::nullopt);
    EXPECT_TRUE(restoreSetting(loaded, now, "Subcarrier"));
    EXPECT_TRUE(restoreSetting(loaded, now, "alertstring12"));
    EXPECT_FALSE(restoreSetting(loaded, now, "NoSuchKey"));
    EXPECT_EQ(now.Subcarrier, 1700.0);
    EXPECT_EQ(now.AlertString[12], "");
    EXPECT_EQ(now.QuickZoom[2], 4.0) << "others keep their override";
}

TEST(SettingsDocs, MarkdownListsEveryKeyWithItsDefault) {
    const std::string md = settingsMarkdown();
    EXPECT_EQ(countLines(md, "| `"), settingsTable().size());
    EXPECT_NE(md.find("| `Subcarrier` | F | `1700` |"), std::string::npos);
    EXPECT_NE(md.find("| `MainWndPlace` | R | `0, 0, 0, 0` |"), std::string::npos);
    EXPECT_NE(md.find("| `NavtexSerialRate` | D | `38400` |"), std::string::npos);
    EXPECT_NE(md.find("| `UdpDestIP` | S | `\"127.0.0.1\"` |"), std::string::npos);
    EXPECT_NE(md.find("| `LogDirectory` | S | the program's data directory |"), std::string::npos);
    EXPECT_EQ(md.find("C:\\"), std::string::npos);
}

// docs/settings.md is generated from the table; this keeps it from drifting.
// With SELVANE_UPDATE_DOCS=1 in the environment the test rewrites it instead.
TEST(SettingsDocs, CommittedFileMatchesTheTable) {
    const fs::path file =
        fs::path(SELVANE_TEST_DATA_DIR "/../../docs/settings.md").lexically_normal();
    const std::string md = settingsMarkdown();
    if (const char* update = std::getenv("SELVANE_UPDATE_DOCS"); update && *update == '1') {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << md;
    }
    EXPECT_EQ(slurp(file), md) << "docs/settings.md is out of date: run selvane_app_tests with "
                                  "SELVANE_UPDATE_DOCS=1";
}

}  // namespace
}  // namespace selvane::app
