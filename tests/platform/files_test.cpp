// Whole-file replacement: a reader holding the old file keeps reading it
// whole, and a failure leaves the old file and no temporary behind.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace selvane::platform {
namespace {

namespace fs = std::filesystem;

std::string contents(std::istream& in) {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplaceFile, ReadersSeeTheOldFileOrTheNewOneNeverAPart) {
    const fs::path dir =
        fs::temp_directory_path() / ("selvane-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "alarmmessage.txt";
    ASSERT_EQ(replaceFile(file.string(), "first message\n"), 0);
    std::ifstream reader(file);  // a command still reading the previous message
    ASSERT_EQ(replaceFile(file.string(), std::string(100000, 'x')), 0);
    EXPECT_EQ(contents(reader), "first message\n");
    std::ifstream again(file);
    EXPECT_EQ(contents(again).size(), 100000u);

    EXPECT_EQ(replaceFile((dir / "missing" / "f.txt").string(), "lost"), ENOENT);
    // Written, but the last step fails: a folder stands where the file goes.
    fs::create_directories(dir / "taken" / "inside");
    EXPECT_EQ(replaceFile((dir / "taken").string(), "lost"), EISDIR);
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2) << "no temporary file left";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace selvane::platform
