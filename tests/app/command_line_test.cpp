// Arguments of the program: our own options, and the classic options that the
// desktop window handles after its first paint.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <climits>

#include "app/terminal_text.h"
#include "app/text_numbers.h"
#include "platform/fakes/fake_capture.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_serial.h"
#include "platform/fakes/fake_ui.h"

namespace selvane::app {
namespace {

TEST(CommandLine, OwnOptionsAreParsedAndTheRestFormsTheClassicLine) {
    CommandLine cl = parseCommandLine(
        {"--headless", "--playback", "/data/start.wav", "--mode=hf", "--set", "Subcarrier=1000",
         "--set=HFinv=1", "/config", "B", "--config-dir", "cfg", "/duration", "0:0:5", "--script",
         "/data/stop.txt", "--chart-image", "/out/start.jpg"});
    EXPECT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_TRUE(cl.headless);
    EXPECT_EQ(cl.playback, "/data/start.wav");
    EXPECT_EQ(cl.mode, core::Mode::Hf);
    EXPECT_EQ(cl.sets, (std::vector<std::string>{"Subcarrier=1000", "HFinv=1"}));
    EXPECT_EQ(cl.configDir, "cfg");
    EXPECT_EQ(cl.script, "/data/stop.txt");
    EXPECT_EQ(cl.chartImage, "/out/start.jpg");
    // A path that happens to contain "/start" is a value, not the option.
    EXPECT_EQ(cl.classic, "/config B /duration 0:0:5");
}

TEST(CommandLine, BadOptionsAreErrors) {
    EXPECT_NE(parseCommandLine({"--bogus"}).error, "");
    EXPECT_NE(parseCommandLine({"--mode", "am"}).error, "");
    EXPECT_NE(parseCommandLine({"--set", "NoEquals"}).error, "");
    EXPECT_NE(parseCommandLine({"--playback"}).error, "");
    EXPECT_NE(parseCommandLine({"--script"}).error, "");
    EXPECT_EQ(parseCommandLine({"/start"}).error, "");
}

TEST(CommandLine, ShortcutsForOtherProgramsBecomeSettingsOfTheRun) {
    CommandLine cl = parseCommandLine({"--headless", "--json", "--mode", "vhf", "--input", "-",
                                       "--rate", "96000", "--nmea", "127.0.0.1",
                                       "--nmea=plotter.local:2000", "--rtcm-server", "2101",
                                       "--mqtt", "mqtt://broker/coast"});
    EXPECT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_TRUE(cl.json);
    EXPECT_TRUE(cl.input);
    EXPECT_EQ(cl.sets, (std::vector<std::string>{"RtcmServer=2101", "MqttUrl=mqtt://broker/coast",
                                                 "NmeaDest=127.0.0.1 plotter.local:2000",
                                                 "AudioInput=-", "AudioInputRate=96000"}));
    // An input starts live processing, in the window too.
    EXPECT_EQ(cl.classic, "/start");

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--input", "/dev/dsp"}, {"--input", "udp:host:70000"},
          {"--input", "-", "--rate", "7999"}, {"--rate", "48k"}, {"--nmea", "host:0"},
          {"--rtcm-server", "127.0.0.1"}, {"--mqtt", "tcp://broker"},
          {"--input", "-", "--playback", "a.wav"}})
        EXPECT_NE(parseCommandLine(bad).error, "") << bad[0] << " " << bad[1];
}

class ClassicOptions : public ::testing::Test, public ClassicOptionActions {
  protected:
    void loadConfiguration(char letter) override { loaded += letter; }
    int run(const std::string& line) { return processClassicOptions(line, doc, clock, ui, *this); }

    platform::FakeClock clock{1'800'000'000};
    platform::FakeUi ui;
    platform::FakeCapture capture;
    platform::FakeSerialPorts serial;
    core::CSelvaneDoc doc{core::DocumentPlatform{clock, ui, capture, serial}};
    std::string loaded;
};

TEST_F(ClassicOptions, ConfigLetterMustBeUpperCaseAToO) {
    EXPECT_EQ(run("/config a"), 1);
    EXPECT_EQ(ui.boxes.back(), "Command line /config option letter should be A-O");
    EXPECT_EQ(run("/config P"), 1);
    EXPECT_EQ(run("/config"), 1);
    EXPECT_EQ(ui.boxes.back(), "Command line /config option should be eg: /config A");
    EXPECT_EQ(run("/config O"), 0);
    EXPECT_EQ(loaded, "O");
}

TEST_F(ClassicOptions, DurationSetsTheEndTimeOrComplains) {
    EXPECT_EQ(run("/duration 1:30:00"), 0);
    EXPECT_EQ(doc.endTime, clock.now() + 5400);
    doc.endTime = 0;
    EXPECT_EQ(run("/duration 1:30"), 1);
    EXPECT_EQ(ui.boxes.back(), "Command line /duration option should be eg: /duration 01:30:00");
    EXPECT_EQ(doc.endTime, 0);
    EXPECT_EQ(run("/duration"), 0) << "no text after the option: nothing happens";
    for (const char* bad :
         {"/duration -1:00:00", "/duration 99999999999:0:0", "/duration 1:-5:0"}) {
        EXPECT_EQ(run(bad), 1) << bad;
        EXPECT_EQ(doc.endTime, 0) << bad;
    }
}

TEST(TextNumbers, NumbersAreReadAsTheClassicFormsReadThemButWithinRange) {
    struct Case {
        const char* text;
        const char* pattern;
        std::vector<int> numbers;
    } cases[] = {
        {" 01:30:00 rest", "%d:%d:%d", {1, 30, 0}},
        {"1:30", "%d:%d:%d", {1, 30}},
        {"1 :30:00", "%d:%d:%d", {1}},
        {"-2:+3:4", "%d:%d:%d", {-2, 3, 4}},
        {"2147483647:-2147483648", "%d:%d", {INT_MAX, INT_MIN}},
        {"2147483648:1", "%d:%d", {}},
        {"99999999999999999999", "%d", {}},
        {"HF1700", "HF %d", {1700}},
        {"HF   1700 inv", "HF %d", {1700}},
        {"2026-12-07 06:00:00", "%d-%d-%d %d:%d:%d", {2026, 12, 7, 6, 0, 0}},
        {"x", "%d", {}},
        {"-", "%d", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(scanNumbers(c.text, c.pattern), c.numbers) << c.text;
    EXPECT_EQ(parseHoursMinutesSeconds("1:90:05"), 3600 + 5400 + 5);
    EXPECT_EQ(parseHoursMinutesSeconds("0:-1:0"), std::nullopt);
}

TEST_F(ClassicOptions, AnErrorDoesNotStopTheLaterOptions) {
    EXPECT_EQ(run("/config z /duration 00:00:10 /start"), 1);
    EXPECT_EQ(doc.endTime, clock.now() + 10);
    EXPECT_TRUE(doc.running);
    EXPECT_EQ(loaded, "");
}

TEST(TerminalText, ControlBytesAreEscapedAndWindows1252BecomesUtf8) {
    EXPECT_EQ(toTerminalUtf8("POSN 51\xB0 30'N"), "POSN 51\xC2\xB0 30'N");
    EXPECT_EQ(toTerminalUtf8("\x1B[2J\x07"), "\\x1B[2J\\x07");
    EXPECT_EQ(toTerminalUtf8("a\\b"), "a\\\\b");
    EXPECT_EQ(toTerminalUtf8("\x80 \x9F \x81"), "\xE2\x82\xAC \xC5\xB8 \\x81");
    EXPECT_EQ(toTerminalUtf8(std::string("\0z", 2)), "\\x00z");
    EXPECT_EQ(toTerminalUtf8("\xFF\x7F"), "\xC3\xBF\\x7F");
}

}  // namespace
}  // namespace selvane::app
