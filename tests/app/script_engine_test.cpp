// Script files run by the assembled receiver, step by step as the program's
// script timer runs them, against the fixed clock.
#include "app/script_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "output/output_router.h"
#include "test_application.h"

namespace selvane::app {
namespace {

using Bytes = std::vector<std::uint8_t>;

class ScriptTest : public ::testing::Test {
  protected:
    ScriptEngine& engine() { return t.app->scripts(); }
    // Writes the script (exactly these bytes) and starts it.
    void start(const std::string& text) {
        const std::string path = (t.dir / "script.txt").string();
        std::ofstream(path, std::ios::binary) << text;
        ASSERT_TRUE(t.app->startScriptFile(path));
    }
    // Runs lines as the timer would until the script waits or has ended.
    void runToRest() {
        for (int i = 0; i < 10000 && engine().running() && engine().nextStepDelayMs() == 0; ++i)
            engine().step();
    }
    void run(const std::string& text) {
        start(text);
        runToRest();
    }
    std::string log() {
        std::ifstream in(t.app->outputs().logs().decodedLogPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool titled(const std::string& title) const {
        return std::find(t.ui.titles.begin(), t.ui.titles.end(), title) != t.ui.titles.end();
    }

    test::TestApplication t{"script"};
};

TEST_F(ScriptTest, ModeLinesSetTheModeItsSettingsAndTheTitle) {
    struct Case {
        const char* line;
        core::Mode mode;
        double subcarrier;
        int hfInv, dgpsBaud, dgpsAfc;
        const char* title;
    } cases[] = {
        {"VHF", core::Mode::Vhf, 1700, 0, 2, 0, "Selvane - VHF DSC mode"},
        {"HF 1000 inv", core::Mode::Hf, 1000, 1, 2, 0, "Selvane - MF/HF DSC mode"},
        {"HF1200", core::Mode::Hf, 1200, 0, 2, 0, "Selvane - MF/HF DSC mode"},
        {"HF 99999999999 inv", core::Mode::Hf, 1700, 1, 2, 0, "Selvane - MF/HF DSC mode"},
        {"HF 30000", core::Mode::Hf, 1700, 0, 2, 0, "Selvane - MF/HF DSC mode"},
        {"Navtex", core::Mode::Navtex, 1700, 0, 2, 0, "Selvane - Navtex mode - hunting for sync"},
        {"DGPS 200 1000 afc", core::Mode::Dgps, 1000, 0, 1, 1, "Selvane - DGPS mode"},
        {"DGPS auto 310", core::Mode::Dgps, 310, 0, 2, 0, "Selvane - DGPS mode"},
        {"DGPS 100", core::Mode::Dgps, 1700, 0, 0, 0, "Selvane - DGPS mode"},
        {"DGPS afc", core::Mode::Dgps, 1700, 0, 2, 1, "Selvane - DGPS mode"},
        {"vhf", core::Mode::Dgps, 1700, 0, 2, 0,
         "Selvane from Ardwyn - processing script command vhf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        core::Settings& s = t.settings();
        s.Subcarrier = 1700;
        s.HFinv = 0;
        s.DgpsBaud = 2;
        s.DgpsAfc = 0;
        run(std::string(c.line) + "\n");
        EXPECT_EQ(t.doc().mode(), c.mode);
        EXPECT_EQ(s.Subcarrier, c.subcarrier);
        EXPECT_EQ(s.HFinv, c.hfInv);
        EXPECT_EQ(s.DgpsBaud, c.dgpsBaud);
        EXPECT_EQ(s.DgpsAfc, c.dgpsAfc);
        ASSERT_GE(t.ui.titles.size(), 2u);
        EXPECT_EQ(t.ui.titles[t.ui.titles.size() - 2], c.title);
        EXPECT_EQ(t.ui.title(), "Selvane from Ardwyn - script ended");
    }
}

TEST_F(ScriptTest, WindowsLineEndsLongLinesAndLogMarks) {
    const std::string target93(93, 'p');
    run("log Schedule: NAVTEX at 08:00\r\n"
        "shell /opt/tune.sh\r\n"
        "shell " +
        target93 + "x\n" +                   // 100 characters: refused, not cut
        "shell " + target93 + "\n" +         // 99 characters: run
        "shell " + std::string(5000, 'q') +  // the rest of a long line is no line
        "\nlog end\n");
    EXPECT_EQ(log(), " Schedule: NAVTEX at 08:00 [26-12-07 14:30:05]\n end [26-12-07 14:30:05]\n");
    EXPECT_EQ(t.shell.opened, (std::vector<std::string>{"/opt/tune.sh", target93}));
    EXPECT_TRUE(
        titled("Selvane from Ardwyn - script line too long, not run: shell " + target93 + "..."))
        << "the first 99 characters are shown";
}

TEST_F(ScriptTest, ProcessLinesDoWhatTheMenuWouldAndNothingElse) {
    start("start\nstart\nrecord\nrecord\nstop\nstart\n");
    auto stepOnce = [&] { engine().step(); };
    stepOnce();
    EXPECT_TRUE(t.doc().running);
    stepOnce();
    EXPECT_EQ(t.capture.openCount, 1) << "a second start is disabled";
    stepOnce();
    ASSERT_TRUE(t.doc().recording);
    ASSERT_TRUE(t.capture.deliver(Bytes(48000, 128)));
    t.doc().ProcessingCycle();
    EXPECT_EQ(t.doc().recordedBytes(), 48000u);
    stepOnce();
    EXPECT_EQ(t.doc().recordedBytes(), 48000u) << "a second record must not restart the file";
    stepOnce();
    EXPECT_FALSE(t.doc().running || t.doc().recording);
    stepOnce();
    EXPECT_TRUE(t.doc().running) << "stop then start restarts";
    EXPECT_EQ(t.capture.openCount, 2);
}

TEST_F(ScriptTest, WaitsHoldTheNextLineAndTheTimerFollowsThem) {
    std::vector<int> requests;
    engine().setTimerRequest([&](int ms) { requests.push_back(ms); });
    start(
        "wait for 0:0:5\nlog a\nwait for 0:0:0\nlog b\nwait for 0:-1:0\nwait for 1:30\n"
        "wait until 2026-13-01 06:00:00\nlog c\n");
    runToRest();
    EXPECT_EQ(requests, (std::vector<int>{0, 250}));
    t.clock.advance(4);
    engine().step();
    EXPECT_EQ(log(), "");
    t.clock.advance(1);
    runToRest();
    EXPECT_EQ(log(), " a [26-12-07 14:30:10]\n b [26-12-07 14:30:10]\n c [26-12-07 14:30:10]\n");
    for (const char* refused :
         {"wait for 0:-1:0", "wait for 1:30", "wait until 2026-13-01 06:00:00"})
        EXPECT_TRUE(
            titled(std::string("Selvane from Ardwyn - script command refused: ") + refused));
    EXPECT_EQ(requests.back(), -1);
}

TEST_F(ScriptTest, RepeatWithoutAWaitPausesASecondAPass) {
    run("shell prog\nrepeat\n");
    for (int i = 0; i < 100; ++i) engine().step();
    EXPECT_EQ(t.shell.opened.size(), 1u);
    for (int s = 0; s < 10; ++s) {
        t.clock.advance(1);
        runToRest();
    }
    EXPECT_EQ(t.shell.opened.size(), 11u);

    engine().abort();
    t.shell.opened.clear();
    run("shell prog\nwait for 0:0:3\nrepeat\n");
    t.clock.advance(3);
    runToRest();
    EXPECT_EQ(t.shell.opened.size(), 2u) << "a pass that waited goes round at once";
}

TEST_F(ScriptTest, AbortExitAndTheStartCommand) {
    const std::string path = (t.dir / "wait.txt").string();
    std::ofstream(path) << "wait for 1:00:00\nlog never\n";
    t.ui.openFileAnswers = {path, path};
    t.app->startScript();
    EXPECT_TRUE(engine().running());
    EXPECT_FALSE(t.app->scriptCommandState().startEnabled);
    EXPECT_TRUE(t.app->scriptCommandState().abortEnabled);
    t.app->startScript();
    EXPECT_EQ(t.ui.openFileAnswers.size(), 1u) << "no second script while one runs";
    runToRest();
    t.app->abortScript();
    EXPECT_FALSE(engine().running());
    EXPECT_TRUE(t.app->scriptCommandState().startEnabled);
    EXPECT_EQ(t.ui.title(), "Selvane from Ardwyn - script ended");

    run("exit\nlog never\n");
    EXPECT_FALSE(engine().running());
    t.clock.advance(3600);
    engine().step();
    EXPECT_EQ(log(), "");
    EXPECT_TRUE(titled("Selvane from Ardwyn - processing script commands"));

    t.ui.openFileAnswers.clear();
    t.app->startScript();  // cancelled
    EXPECT_FALSE(t.app->startScriptFile((t.dir / "missing.txt").string()));
    EXPECT_FALSE(engine().running());
    EXPECT_TRUE(t.ui.boxes.empty());
}

TEST_F(ScriptTest, ComSendsThroughTheNumberedPortAndAFailedPortStopsTheScript) {
    run("com 2:4800 ABC\\0D<lf>\nlog sent\n");
    EXPECT_EQ(t.serial.openedPort, 2);
    EXPECT_EQ(t.serial.openedOptions.lineSettings, "4800,n,8,1");
    EXPECT_EQ(t.serial.openedOptions.readTimeoutMs, 25);
    EXPECT_EQ(t.serial.openedOptions.writeTimeoutConstantMs, 50);
    EXPECT_EQ(t.serial.openedOptions.writeTimeoutMultiplierMs, 10);
    EXPECT_EQ(t.serial.written, (Bytes{65, 66, 67, 13, 10}));
    EXPECT_EQ(t.serial.flushes, 1);
    EXPECT_EQ(t.serial.openPorts, 0) << "closed again";
    EXPECT_NE(log().find(" sent ["), std::string::npos);

    for (auto [error, text] : {std::pair{platform::SerialError::OpenFailed, "Error opening port"},
                               {platform::SerialError::BadSettings, "BuildCommDCB failed"},
                               {platform::SerialError::ConfigFailed, "Error setting comm state"}}) {
        t.serial.failWith = error;
        run("com 1:9600 x\nlog never\n");
        EXPECT_FALSE(engine().running());
        EXPECT_TRUE(engine().stoppedOnError());
        EXPECT_EQ(t.ui.boxes.back(), text);
        EXPECT_EQ(t.ui.title(), "Selvane from Ardwyn - processing script command com 1:9600 x");
    }
    EXPECT_EQ(log().find("never"), std::string::npos);
}

TEST_F(ScriptTest, TheSecondTickEndsATimedRunWhateverRuns) {
    t.settings().EnableNavtexSerial = 1;
    t.app->selectMode(core::Mode::Navtex);
    t.doc().StartProcessing();
    ASSERT_EQ(t.serial.openPorts, 1);
    run("wait for 1:00:00\n");
    t.doc().endTime = t.clock.now() + 5;
    t.clock.advance(4);
    t.app->onSecondTick();
    EXPECT_FALSE(t.ui.quitRequested);
    t.clock.advance(1);
    t.app->onSecondTick();
    EXPECT_TRUE(t.ui.quitRequested);
    EXPECT_EQ(t.ui.quitCode, 0);
    EXPECT_FALSE(engine().running());
    EXPECT_FALSE(t.doc().running);
    EXPECT_EQ(t.serial.openPorts, 0);
}

TEST(SerialOutput, ComLinesReadAsPortRateAndBytes) {
    struct Case {
        const char* line;
        bool reads;
        int port, rate;
        const char* bytes;
    } cases[] = {
        {"com 2:4800 ABC\\0D<lf>", true, 2, 4800, "ABC\r\n"},
        {"com 1:9600 AT<crlf>", true, 1, 9600, "AT\r\n"},
        {"com 1:9600 A<cr>B<cr>", true, 1, 9600, "AB\r"},
        {"com 1:9600 <lf>mid<cr>", true, 1, 9600, "<lf>mid\r"},
        {"com 1:9600 a\\\\b\\4g\\ff\\", true, 1, 9600, "a\\b\\4g\xff\\"},
        {"com 3:300  two blanks", true, 3, 300, " two blanks"},
        {"com 1:9600", false, 0, 0, ""},
        {"com 1:9600 ", false, 0, 0, ""},
        {"com x:9600 A", false, 0, 0, ""},
        {"com 1 A", false, 0, 0, ""},
        {"com 99999999999:1 A", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<SerialOutput> out = parseSerialOutput(c.line);
        ASSERT_EQ(out.has_value(), c.reads);
        if (!out) continue;
        EXPECT_EQ(out->port, c.port);
        EXPECT_EQ(out->rate, c.rate);
        EXPECT_EQ(out->bytes, c.bytes);
    }
}

TEST(WaitUntil, ClockTimesDatesAndFieldsOutOfRange) {
    // 7 December 2026, 07:00 local time, one hour ahead of UTC.
    const platform::FakeClock clock(1796623200, 3600);
    struct Case {
        const char* text;
        std::int64_t expected;  // 0: refused
    } cases[] = {
        {"06:00:00", 1796706000},  // already past today: tomorrow
        {"08:00:00", 1796626800},
        {"07:00:00", 1796623200},
        {"2026-12-24 18:00:00", 1798131600},
        {"2028-02-29 06:00:00", 1835413200},
        {"2026-02-29 06:00:00", 0},
        {"2026-13-01 06:00:00", 0},
        {"2026-12-31 23:59:60", 0},
        {"24:00:00", 0},
        {"06:60:00", 0},
        {"-1:00:00", 0},
        {"6:00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(waitUntilTime(c.text, clock, clock.now()).value_or(0), c.expected);
    }
    const platform::FakeClock newYearsEve(1798696800, 3600);
    EXPECT_EQ(waitUntilTime("06:00:00", newYearsEve, newYearsEve.now()), 1798779600);
}

// The local time of the system's time-zone rules, at a fixed instant.
class ZoneClock final : public platform::Clock {
  public:
    explicit ZoneClock(std::int64_t t) : t_(t) {}
    std::int64_t now() const override { return t_; }
    platform::CivilTime local(std::int64_t t) const override { return system_.local(t); }
    std::int64_t fromLocal(const platform::CivilTime& c) const override {
        return system_.fromLocal(c);
    }

  private:
    std::int64_t t_;
    platform::SystemClock system_;
};

TEST(WaitUntil, TomorrowIsACalendarDayAcrossDaylightSavingChanges) {
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    // 07:00 on the Saturdays before the changes of 2026: 06:00 on Sunday is
    // 22 hours away in March and 24 in October (06:00 CEST + 24 h would be
    // 05:00 CET).
    const ZoneClock march(1774677600);
    EXPECT_EQ(waitUntilTime("06:00:00", march, march.now()), 1774756800);
    const ZoneClock october(1792818000);
    EXPECT_EQ(waitUntilTime("06:00:00", october, october.now()), 1792904400);
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace selvane::app
