// The Help menu and the mixer without a desktop: which files they read, what
// they open, and what they say when there is nothing to open.
#include "app/help_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fakes/fake_shell.h"
#include "platform/fakes/fake_ui.h"

namespace selvane::app {
namespace {

namespace fs = std::filesystem;

class HelpCommands : public ::testing::Test {
  protected:
    HelpCommands()
        : dir(fs::temp_directory_path() / ("selvane-help-" + std::to_string(::getpid()))) {
        fs::create_directories(dir);
        paths.dataDir = dir.string() + "/";
    }
    ~HelpCommands() override { fs::remove_all(dir); }
    void write(const std::string& name, const std::string& text) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    fs::path dir;
    platform::ProgramPaths paths;
    platform::FakeShell shell;
    platform::FakeUi ui;
};

TEST_F(HelpCommands, UpdatePageIsTheFileAddressOnlyWhenItIsOnTheWeb) {
    struct Case {
        const char* file;  // nullptr: no update.txt
        std::string opened;
    } cases[] = {
        {nullptr, kProductPage},
        {"https://example.org/selvane/latest\r\nsecond line\n", "https://example.org/selvane/latest"},
        {"http://example.org/x\n", "http://example.org/x"},
        {"file:///etc/passwd\n", kProductPage},
        {"rm -rf ~\n", kProductPage},
        {"https://example.org/a b\n", kProductPage},
        {"", kProductPage},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "update.txt");
        if (c.file) write("update.txt", c.file);
        EXPECT_EQ(updateAddress(paths), c.opened) << (c.file ? c.file : "(none)");
    }
    shell.succeeds = false;
    checkForUpdates(paths, shell, ui);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], "Unable to access the Internet.  Please visit " +
                               std::string(kProductPage) + " using a PC which is on-line.");
}

TEST_F(HelpCommands, ContactTextGuideAndMixer) {
    EXPECT_EQ(contactText(paths), kSupportText);
    write("contact.txt", "Call the harbour office on channel 14\r\nmore\n");
    EXPECT_EQ(contactText(paths), "Call the harbour office on channel 14");

    // A guide beside the data folder's files is opened at the asked place.
    write("help/index.html", "<html></html>");
    openUserGuide(paths, shell, ui, "spectrum-view");
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], "file://" + (dir / "help" / "index.html").string() + "#spectrum-view");

    struct Mixer {
        bool present, starts;
        std::size_t boxes;
    } mixers[] = {{true, true, 0}, {false, true, 1}, {true, false, 1}};
    for (const Mixer& m : mixers) {
        static Mixer current;
        current = m;
        ui.boxes.clear();
        openMixer({[](const std::string& p) { return current.present && p == "pavucontrol"; },
                   [](const std::vector<std::string>& argv) {
                       return current.starts && argv.at(0) == "pavucontrol";
                   }},
                  ui);
        EXPECT_EQ(ui.boxes.size(), m.boxes);
    }
    EXPECT_FALSE(programVersion().empty());
}

}  // namespace
}  // namespace selvane::app
