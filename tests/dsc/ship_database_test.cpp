#include "dsc/ship_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace selvane::dsc {
namespace {

namespace fs = std::filesystem;

// The five symbols that carry a nine-digit MMSI.
struct Symbols {
    int s[5];
};

Symbols symbolsOf(const std::string& mmsi) {
    Symbols out{};
    for (int i = 0; i < 4; ++i)
        out.s[i] = std::stoi(mmsi.substr(static_cast<std::size_t>(2 * i), 2));
    out.s[4] = (mmsi[8] - '0') * 10;
    return out;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A ship-list line: MMSI, separator, 20-character name, ",", 7-character call
// sign, then whatever else the list carries.
std::string shipLine(const std::string& mmsi, const std::string& name, const std::string& call,
                     const std::string& tail = "") {
    std::string n = name, c = call;
    n.resize(20, ' ');
    c.resize(7, ' ');
    return mmsi + ";" + n + "," + c + tail;
}

class ShipDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "selvane-shipdb-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ / "prog");
        fs::create_directories(root_ / "ships");
        fs::create_directories(root_ / "logs");
        fs::create_directories(root_ / "shared" / "selvane");
        if (const char* old = std::getenv("XDG_DATA_DIRS")) savedDataDirs_ = old;
        hadDataDirs_ = std::getenv("XDG_DATA_DIRS") != nullptr;
        ::setenv("XDG_DATA_DIRS", (root_ / "shared").c_str(), 1);

        settings_.ShipInfoDirectory = (root_ / "ships").string() + "/";
        settings_.LogDirectory = (root_ / "logs").string() + "/";
        platform::ProgramPaths paths;
        paths.dataDir = (root_ / "prog").string() + "/";
        db_ = std::make_unique<ShipDatabase>(paths, settings_);

        writeFile(prog("mid_ccc.txt"), "232 GBR\n235 GBR\n366 USA\n211 DEU\n");
    }
    void TearDown() override {
        if (hadDataDirs_)
            ::setenv("XDG_DATA_DIRS", savedDataDirs_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_DIRS");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path prog(const char* name) const { return root_ / "prog" / name; }
    fs::path ships() const { return root_ / "ships" / "shipinfo.txt"; }
    fs::path cache() const { return root_ / "logs" / "shipid.txt"; }

    std::string look(const std::string& mmsi) {
        Symbols sy = symbolsOf(mmsi);
        return db_->lookUp(sy.s, ctx_);
    }

    fs::path root_;
    std::string savedDataDirs_;
    bool hadDataDirs_ = false;
    core::Settings settings_;
    CallContext ctx_;
    std::unique_ptr<ShipDatabase> db_;
};

TEST_F(ShipDatabaseTest, CoastStationShowsItsTextAndTheCountryOfItsMid) {
    writeFile(prog("coaststn.txt"),
              "002320004 GBR           MRCC Aberdeen\n"
              "002320001 GBR           MRSC Shetland\n");
    // The same number in the ship list must not be consulted at all.
    writeFile(ships(), shipLine("002320001", "NOT THIS ONE", "XXXX") + "\n");

    EXPECT_EQ(look("002320001"), "MRSC Shetland-GBR");
    EXPECT_EQ(ctx_.lastMmsi, 2320001);
    EXPECT_FALSE(fs::exists(cache()));

    // A coast line too short to reach the text column leaves only the country.
    writeFile(prog("coaststn.txt"), "002320001 GBR\n");
    EXPECT_EQ(look("002320001"), "-GBR");
}

TEST_F(ShipDatabaseTest, UnknownNumbersKeepTheirDigitsWithTheCountry) {
    EXPECT_EQ(look("366123450"), "366123450-USA");
    EXPECT_EQ(ctx_.lastMmsi, 366123450);
    EXPECT_EQ(look("002320001"), "002320001-GBR");  // zeros stripped before the MID
    EXPECT_EQ(look("999123450"), "999123450");      // MID not in the table
    // Too few significant digits for a MID: nothing is looked up.
    writeFile(prog("mid_ccc.txt"), "12\n012 XXX\n120 YYY\n");
    EXPECT_EQ(look("000000012"), "000000012");
    EXPECT_EQ(look("000000120"), "000000120-YYY");
    EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(ShipDatabaseTest, ShipListEntryIsShownTidiedAndCachedOnce) {
    const std::string line = shipLine("235012345", "SEA  SPRITE   II", "MABC2", "  GBR 1998");
    writeFile(ships(), shipLine("235000001", "OTHER", "M1") + "\n" + line + "\n");

    EXPECT_EQ(look("235012345"), "SEA SPRITE II,MABC2-GBR");
    EXPECT_EQ(readFile(cache()), line + "\n");  // the whole line, unchanged

    EXPECT_EQ(look("235012345"), "SEA SPRITE II,MABC2-GBR");
    EXPECT_EQ(readFile(cache()), line + "\n");  // not a second time

    // A ship the cache already holds (under any text) is not added again.
    writeFile(cache(), "235000001,cached\n");
    EXPECT_EQ(look("235000001"), "OTHER,M1-GBR");
    EXPECT_EQ(readFile(cache()), "235000001,cached\n");
}

TEST_F(ShipDatabaseTest, ShortShipListLineGivesAnEmptyText) {
    writeFile(ships(), "235012345\n211999990;\n");
    EXPECT_EQ(look("235012345"), "-GBR");
    EXPECT_EQ(look("211999990"), "-DEU");
    EXPECT_EQ(readFile(cache()), "235012345\n211999990;\n");
}

TEST_F(ShipDatabaseTest, CacheIsReadOnlyWhenTheShipListHasNoMatch) {
    writeFile(cache(), shipLine("235012345", "CACHED  NAME", "CALL") + "\n");
    // Missing ship list.
    EXPECT_EQ(look("235012345"), "CACHED NAME,CALL-GBR");
    // Ship list present but without the number.
    writeFile(ships(), shipLine("235000001", "OTHER", "M1") + "\n");
    EXPECT_EQ(look("235012345"), "CACHED NAME,CALL-GBR");
    // Ship list with the number wins over the cache.
    writeFile(ships(), shipLine("235012345", "LISTED", "L1") + "\n");
    EXPECT_EQ(look("235012345"), "LISTED,L1-GBR");
}

TEST_F(ShipDatabaseTest, TrailingBlanksGoBeforeAndAfterTheCountry) {
    writeFile(prog("coaststn.txt"), "002320001               Station   \t \n");
    writeFile(prog("mid_ccc.txt"), "232 G  \n");
    EXPECT_EQ(look("002320001"), "Station-G");
}

TEST_F(ShipDatabaseTest, NoDatabaseFilesLeaveTheNineDigits) {
    fs::remove(prog("mid_ccc.txt"));
    EXPECT_EQ(look("235012345"), "235012345");
    EXPECT_EQ(ctx_.lastMmsi, 235012345);
    EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(ShipDatabaseTest, MmsiFilterListDecidesOnlyForListedNumbers) {
    settings_.ExcludeMMSI[7] = 235012345;
    struct Case {
        int mode;
        const char* mmsi;
        bool before;
        bool after;
    } cases[] = {
        {0, "235012345", true, true},
        {0, "235012345", false, false},
        {1, "235012345", true, false},
        {1, "235000001", true, true},
        {2, "235012345", false, true},
        {2, "235000001", false, false},
        // Empty list slots (0) do not list the all-zero identity.
        {1, "000000000", true, true},
        {2, "000000000", false, false},
    };
    for (const Case& c : cases) {
        settings_.MMSIFilter = c.mode;
        ctx_.callFiltered = c.before;
        look(c.mmsi);
        EXPECT_EQ(ctx_.callFiltered, c.after) << "mode " << c.mode << " mmsi " << c.mmsi;
    }
}

TEST_F(ShipDatabaseTest, CrlfFilesReadLikePlainOnes) {
    writeFile(prog("coaststn.txt"), "002320001 GBR           MRSC Shetland\r\n");
    writeFile(prog("mid_ccc.txt"), "232 GBR\r\n235 GBR\r\n");
    const std::string line = shipLine("235012345", "SEA SPRITE", "MABC2");
    writeFile(ships(), line + "\r\n");
    writeFile(prog("atisinfo.txt"), "123456789 HARBOUR TUG\r\n");

    EXPECT_EQ(look("002320001"), "MRSC Shetland-GBR");
    EXPECT_EQ(look("235012345"), "SEA SPRITE,MABC2-GBR");
    EXPECT_EQ(readFile(cache()), line + "\n");
    EXPECT_EQ(db_->atisText("123456789"), "HARBOUR TUG");

    // A carriage return inside a line would split the call's line: it
    // reads as a blank, as does any control character but the tab.
    writeFile(prog("coaststn.txt"), "002320001 GBR           MRSC\rShet\x1bland\r\n");
    EXPECT_EQ(look("002320001"), "MRSC Shet land-GBR");
}

TEST_F(ShipDatabaseTest, BinaryAndOverlongLinesAreSkipped) {
    std::string coast;
    coast += std::string("002320001 binary\0 line   Bad\n", 29);
    coast += "002320001" + std::string(kMaxDatabaseLine, 'x') + "\n";
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) coast += static_cast<char>(rng() & 0xFF);
    coast += "\n002320001 GBR           Good Station\n";
    writeFile(prog("coaststn.txt"), coast);
    EXPECT_EQ(look("002320001"), "Good Station-GBR");

    // A file of nothing but noise and a last line without a line end.
    std::string noise;
    for (int i = 0; i < 200000; ++i) noise += static_cast<char>(rng() & 0xFF);
    writeFile(ships(), noise + "\n" + shipLine("235012345", "LAST", "L1"));
    EXPECT_EQ(look("235012345"), "LAST,L1-GBR");
}

TEST_F(ShipDatabaseTest, LinesUpToTheLimitAreReadWhereverTheyFall) {
    // Filler pushes the wanted lines across the reader's block boundaries.
    std::string filler;
    while (filler.size() < 70000) filler += "211000000 filler line of a long ship list\n";
    const std::string longest =
        "002320001" + std::string(15, ' ') + std::string(kMaxDatabaseLine - 24, 'L');
    ASSERT_EQ(longest.size(), kMaxDatabaseLine);
    writeFile(prog("coaststn.txt"),
              filler + "002320001 " + std::string(kMaxDatabaseLine, 'z') + "\n" + longest + "\r\n");
    EXPECT_EQ(look("002320001"), std::string(kMaxDatabaseLine - 24, 'L') + "-GBR");
}

TEST_F(ShipDatabaseTest, EditsAndSettingChangesCountFromTheNextCall) {
    writeFile(prog("coaststn.txt"), "002320001               First\n");
    EXPECT_EQ(look("002320001"), "First-GBR");
    writeFile(prog("coaststn.txt"), "002320001               Second\n");
    EXPECT_EQ(look("002320001"), "Second-GBR");

    fs::create_directories(root_ / "other");
    writeFile(root_ / "other" / "shipinfo.txt", shipLine("235012345", "MOVED", "M2") + "\n");
    EXPECT_EQ(look("235012345"), "235012345-GBR");
    settings_.ShipInfoDirectory = (root_ / "other").string() + "/";
    settings_.LogDirectory = (root_ / "other").string() + "/";
    EXPECT_EQ(look("235012345"), "MOVED,M2-GBR");
    EXPECT_TRUE(fs::exists(root_ / "other" / "shipid.txt"));
    EXPECT_FALSE(fs::exists(cache()));
}

TEST_F(ShipDatabaseTest, ProgramFilesFallBackToTheSharedDataFolders) {
    fs::remove(prog("mid_ccc.txt"));
    writeFile(root_ / "shared" / "selvane" / "mid_ccc.txt", "235 SHR\n");
    writeFile(root_ / "shared" / "selvane" / "coaststn.txt", "002350001               Shared\n");
    EXPECT_EQ(look("235012345"), "235012345-SHR");
    EXPECT_EQ(look("002350001"), "Shared-SHR");
    writeFile(prog("mid_ccc.txt"), "235 OWN\n");
    EXPECT_EQ(look("235012345"), "235012345-OWN");
}

TEST_F(ShipDatabaseTest, AtisNamesComeFromColumnsTenToTwentyNine) {
    writeFile(prog("atisinfo.txt"),
              "123456780 WRONG\n"
              "123456789 RHINE BARGE NUMBER ONE AND MORE\n"
              "234567890\n");
    EXPECT_EQ(db_->atisText("123456789"), "RHINE BARGE NUMBER O");
    EXPECT_EQ(db_->atisText("234567890"), "");  // named, but with no text
    EXPECT_EQ(db_->atisText("345678901"), std::nullopt);
    EXPECT_EQ(db_->atisText("12345678"), std::nullopt);
    fs::remove(prog("atisinfo.txt"));
    EXPECT_EQ(db_->atisText("123456789"), std::nullopt);
}

TEST_F(ShipDatabaseTest, SymbolsOutsideTheDigitRangeMatchNoLine) {
    writeFile(prog("coaststn.txt"), "010203041               Anything\n");
    writeFile(ships(), "0102030412 anything\n");
    int s[5] = {1, 2, 3, 4, 120};
    std::string shown = db_->lookUp(s, ctx_);
    EXPECT_EQ(shown, plainIdentity(s));
    EXPECT_FALSE(fs::exists(cache()));

    // Random symbols over the whole 7-bit range never break a look-up.
    std::mt19937 rng(11);
    for (int n = 0; n < 300; ++n) {
        int r[5];
        for (int& v : r) v = static_cast<int>(rng() % 128);
        const std::string digits = plainIdentity(r);
        const std::string text = db_->lookUp(r, ctx_);
        if (digits.size() == 9)
            EXPECT_EQ(text.substr(0, 9), digits);
        else
            EXPECT_EQ(text, digits);
    }
}

TEST(ShipDatabaseSamples, BundledTablesNameCoastStationsAndCountries) {
    const fs::path samples = fs::path(SELVANE_TEST_DATA_DIR) / ".." / ".." / "samples" / "data";
    ASSERT_TRUE(fs::exists(samples / "coaststn.txt"));
    core::Settings settings;
    settings.LogDirectory = "selvane-no-such-folder/";
    settings.ShipInfoDirectory = "selvane-no-such-folder/";
    ShipDatabase db(
        [&](const std::string& name) {
            fs::path p = samples / name;
            return fs::exists(p) ? p.string() : std::string();
        },
        settings);
    CallContext ctx;
    Symbols coast = symbolsOf("002320001");
    Symbols ship = symbolsOf("235012345");
    Symbols german = symbolsOf("211234560");
    EXPECT_EQ(db.lookUp(coast.s, ctx), "MRSC Shetland-GBR");
    EXPECT_EQ(db.lookUp(ship.s, ctx), "235012345-GBR");
    EXPECT_EQ(db.lookUp(german.s, ctx), "211234560-DEU");
}

}  // namespace
}  // namespace selvane::dsc
