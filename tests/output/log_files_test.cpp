#include "output/log_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fakes/fake_clock.h"
#include "test_files.h"

namespace fs = std::filesystem;
using selvane::core::Settings;
using selvane::output::LogFiles;
using selvane::output::withTrailingSeparator;
using selvane::output::testing::fileCount;
using selvane::output::testing::readFile;
using selvane::output::testing::TempDir;
using selvane::platform::CivilTime;
using selvane::platform::FakeClock;

namespace {

std::int64_t utc(int year, int month, int day, int hour, int minute, int second) {
    return FakeClock().fromLocal(CivilTime{year, month, day, hour, minute, second});
}

class LogFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        settings.LogDirectory = dir.setting();
    }
    TempDir dir;
    Settings settings;
    FakeClock clock{utc(2026, 12, 7, 14, 3, 7)};
    LogFiles logs{settings, clock};
};

TEST_F(LogFilesTest, EachLogHasItsOwnDailyFile) {
    logs.appendDecodedLog("decoded line");
    logs.appendFormalLog("formal line");
    const int symbols[] = {120, 0, 21};
    logs.appendRawLog(symbols, 3);

    EXPECT_EQ(readFile(dir.path() / "selvane261207.log"), "decoded line\n");
    EXPECT_EQ(readFile(dir.path() / "dscformal261207.log"), "formal line\n");
    EXPECT_EQ(readFile(dir.path() / "dscraw261207.log"), "120 00 21 [26-12-07 14:03:07]\n");
    EXPECT_EQ(fileCount(dir.path()), 3);
    EXPECT_EQ(logs.decodedLogPath(), dir.setting() + "selvane261207.log");
}

TEST_F(LogFilesTest, RawLinesFormatEverySymbolWithTwoDigits) {
    const int symbols[] = {5, 127, 117, 100};
    logs.appendRawLog(symbols, 4);
    logs.appendRawLog(symbols, 0);  // no symbols: the stamp alone
    EXPECT_EQ(readFile(dir.path() / "dscraw261207.log"),
              "05 127 117 100 [26-12-07 14:03:07]\n[26-12-07 14:03:07]\n");
}

TEST_F(LogFilesTest, MidnightUtcStartsANewFile) {
    clock.set(utc(2026, 12, 7, 23, 59, 59));
    logs.appendDecodedLog("before midnight");
    const int symbols[] = {104};
    logs.appendRawLog(symbols, 1);
    clock.advance(1);
    logs.appendDecodedLog("after midnight");
    logs.appendRawLog(symbols, 1);

    EXPECT_EQ(readFile(dir.path() / "selvane261207.log"), "before midnight\n");
    EXPECT_EQ(readFile(dir.path() / "selvane261208.log"), "after midnight\n");
    EXPECT_EQ(readFile(dir.path() / "dscraw261207.log"), "104 [26-12-07 23:59:59]\n");
    EXPECT_EQ(readFile(dir.path() / "dscraw261208.log"), "104 [26-12-08 00:00:00]\n");
}

TEST_F(LogFilesTest, AppendingKeepsWhatTheFileHeld) {
    {
        std::ofstream old(dir.path() / "selvane261207.log", std::ios::binary);
        old << "from an earlier run\n";
    }
    logs.appendDecodedLog("one");
    logs.appendDecodedLog("two");
    // Text with bytes above 127 is written unchanged.
    logs.appendDecodedLog(
        "N51\xB0"
        "30'");
    EXPECT_EQ(readFile(dir.path() / "selvane261207.log"),
              "from an earlier run\none\ntwo\nN51\xB0"
              "30'\n");
}

TEST_F(LogFilesTest, DirectoryIsReadForEveryLineWithOrWithoutSeparator) {
    const fs::path other = dir.path() / "other";
    fs::create_directory(other);
    settings.LogDirectory = other.string();  // no trailing '/'
    logs.appendDecodedLog("into other");
    EXPECT_EQ(readFile(other / "selvane261207.log"), "into other\n");
    EXPECT_FALSE(fs::exists(dir.path() / "selvane261207.log"));
    EXPECT_FALSE(fs::exists(dir.path() / "otherselvane261207.log"));
}

TEST_F(LogFilesTest, AnUnwritableDirectoryLosesTheLineQuietly) {
    // A missing directory, and a regular file standing where the directory
    // should be (both fail even for a privileged user).
    std::ofstream(dir.path() / "plainfile") << "x";
    for (const std::string& bad :
         {(dir.path() / "missing" / "").string(), (dir.path() / "plainfile" / "").string()}) {
        settings.LogDirectory = bad;
        const int symbols[] = {1, 2};
        EXPECT_NO_THROW({
            logs.appendDecodedLog("lost");
            logs.appendFormalLog("lost");
            logs.appendRawLog(symbols, 2);
        });
    }
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    EXPECT_EQ(fileCount(dir.path()), 1);
    // The next line tries again and succeeds once the directory is usable.
    settings.LogDirectory = dir.setting();
    logs.appendDecodedLog("kept");
    EXPECT_EQ(readFile(dir.path() / "selvane261207.log"), "kept\n");
}

// A full disk, unprivileged: the day's decoded log is a link to /dev/full,
// where every write fails with ENOSPC. Each log reports its first failure
// once, with the reason, and again only after it has been written between.
TEST_F(LogFilesTest, AFullDiskIsReportedOncePerFailingSpell) {
    std::vector<std::string> reports;
    logs.setProblemReport([&](const std::string& text) { reports.push_back(text); });
    const fs::path decoded = dir.path() / "selvane261207.log";
    fs::create_symlink("/dev/full", decoded);

    EXPECT_FALSE(logs.appendDecodedLog("lost one"));
    EXPECT_FALSE(logs.appendDecodedLog("lost two"));
    EXPECT_TRUE(logs.appendFormalLog("the other logs go on"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Cannot write the log file " + decoded.string() +
                              " (No space left on device). Decoding goes on; the lines stay in "
                              "the message list.");

    fs::remove(decoded);
    EXPECT_TRUE(logs.appendDecodedLog("room again"));
    EXPECT_EQ(readFile(decoded), "room again\n");
    fs::remove(decoded);
    fs::create_symlink("/dev/full", decoded);
    EXPECT_FALSE(logs.appendDecodedLog("full again"));
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(LogFilesTest, AnEmptyDirectoryMeansTheCurrentDirectory) {
    const fs::path before = fs::current_path();
    const fs::path work = dir.path() / "cwd";
    fs::create_directory(work);
    fs::current_path(work);
    settings.LogDirectory.clear();
    logs.appendDecodedLog("here");
    logs.appendFormalLog("here too");
    fs::current_path(before);

    EXPECT_EQ(readFile(work / "selvane261207.log"), "here\n");
    EXPECT_EQ(readFile(work / "dscformal261207.log"), "here too\n");
    EXPECT_EQ(logs.decodedLogPath(), "selvane261207.log");
}

TEST(DirectoryChooser, AddsTheSeparatorOnlyWhereItIsMissing) {
    EXPECT_EQ(withTrailingSeparator("logs"), "logs/");
    EXPECT_EQ(withTrailingSeparator("logs/"), "logs/");
    EXPECT_EQ(withTrailingSeparator("/"), "/");
    EXPECT_EQ(withTrailingSeparator(""), "");
}

}  // namespace
