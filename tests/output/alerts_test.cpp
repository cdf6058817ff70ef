// Alarms and alerts as the assembled receiver raises them: sounds, the
// user's commands with their message files, the distress window, the
// snapshot request, and the floating window.
#include <gtest/gtest.h>

#include <algorithm>

#include "output/alert_string_list.h"
#include "output/floating_window.h"
#include "receiver_rig.h"
#include "test_files.h"

namespace selvane::testing {
namespace {

using output::testing::readFile;

using output::FloatingWindow;

// The receiver with alarm and alert sounds and recording commands.
struct AlertBench {
    AlertBench() {
        for (const char* sound : {"alarm.wav", "alert.wav"})
            std::ofstream(fs::path(rig.dataDir()) / sound) << "RIFF";
        // Each command records where it ran, how many arguments it got and
        // the message file it was handed, in a single write.
        for (const char* name : {"blatalarm.sh", "blatalert.sh"})
            writeScript(fs::path(rig.dataDir()) / name,
                        "n=$(basename \"$0\" .sh); f=$(echo \"$n\" | sed 's/blat//')message.txt\n"
                        "printf 'cwd=%s/ argc=%s msg=%s\\n' \"$(pwd)\" \"$#\" \"$(cat \"$f\")\" "
                        ">> \"$n.out\"\n");
        rig.settings().AlarmShellEnabled = 1;
        rig.settings().AlertShellEnabled = 1;
    }
    std::vector<std::string> commandRuns(const char* name, std::size_t atLeast) {
        return waitForLines(fs::path(rig.dataDir()) / (std::string(name) + ".out"), atLeast);
    }
    std::string record(const std::string& message) {
        return "cwd=" + rig.dataDir() + " argc=0 msg=" + message;
    }

    ReceiverRig rig;
};

struct AlertCase {
    const char* sample;
    const char* alertString;
    std::size_t alerts;     // one per matching string and line
    std::size_t alarms;     // DSC lines with "DISTRESS" or "distress"
    std::size_t alertLine;  // the committed line the last alert names
};

TEST(Alerts, DecodedLinesSoundRunCommandsAndOpenTheDistressWindow) {
    const AlertCase cases[] = {
        {"vhf-routine-and-distress", "235012345", 2, 1, 1},
        {"navtex-navigational-warning", "UNLIT", 1, 0, 5},
    };
    for (const AlertCase& c : cases) {
        SCOPED_TRACE(c.sample);
        AlertBench fresh;
        ReceiverRig& r = fresh.rig;
        r.settings().AlertString[7] = c.alertString;
        r.settings().ViewState = 1;
        ASSERT_TRUE(r.play(c.sample).opened);
        ASSERT_GT(r.lines.size(), c.alertLine);

        const std::vector<std::string> played = r.played(c.alerts + c.alarms);
        EXPECT_EQ(std::count(played.begin(), played.end(), r.dataDir() + "alert.wav"),
                  static_cast<long>(c.alerts));
        EXPECT_EQ(std::count(played.begin(), played.end(), r.dataDir() + "alarm.wav"),
                  static_cast<long>(c.alarms));
        const std::vector<std::string> alertRuns = fresh.commandRuns("blatalert", c.alerts);
        ASSERT_EQ(alertRuns.size(), c.alerts);
        EXPECT_TRUE(
            std::count(alertRuns.begin(), alertRuns.end(), fresh.record(r.lines[c.alertLine])) > 0);
        EXPECT_EQ(r.outputs().alerts.takeSnapshotRequest(), c.alarms > 0);
        if (c.alarms > 0) {
            EXPECT_EQ(fresh.commandRuns("blatalarm", 1),
                      std::vector<std::string>{fresh.record(r.lines.back())});
            EXPECT_TRUE(r.windows.distress);
            EXPECT_EQ(r.windows.distressText, r.lines.back());
        } else {
            EXPECT_FALSE(r.windows.distress) << "NAVTEX lines raise no alarm";
        }
    }
}

TEST(Alerts, RadioTextNeverReachesACommandLine) {
    AlertBench b;
    ReceiverRig& rig = b.rig;
    const std::string hostile = "DISTRESS x'; touch X; ' $(touch Y) `touch Z` \"; touch W";
    rig.outputs().alerts.raiseAlarm(hostile);
    rig.outputs().alerts.raiseAlert(hostile);
    EXPECT_EQ(b.commandRuns("blatalarm", 1), std::vector<std::string>{b.record(hostile)});
    EXPECT_EQ(b.commandRuns("blatalert", 1), std::vector<std::string>{b.record(hostile)});
    EXPECT_EQ(readFile(fs::path(rig.dataDir()) / "alarmmessage.txt"), hostile + "\n");
    for (const char* made : {"X", "Y", "Z", "W"}) {
        EXPECT_FALSE(fs::exists(fs::path(rig.dataDir()) / made)) << made;
        EXPECT_FALSE(fs::exists(fs::current_path() / made)) << made;
    }
    EXPECT_EQ(output::testing::fileCount(rig.dataDir()), 8)
        << "two sounds, two commands, two message files, two records: no temporary file left";
}

TEST(Alerts, AFailingCommandIsNotRetriedForTheSameMessage) {
    AlertBench b;
    ReceiverRig& rig = b.rig;
    output::AlertActions& alerts = rig.outputs().alerts;
    rig.settings().AlarmShellString = "no-such-command.sh";
    alerts.raiseAlarm("DISTRESS one");
    alerts.raiseAlarm("DISTRESS one");
    EXPECT_EQ(alerts.lastAlarmText(), "DISTRESS one");
    EXPECT_EQ(readFile(fs::path(rig.dataDir()) / "alarmmessage.txt"), "DISTRESS one\n");

    // Each run is waited for: the file holds only the latest message.
    rig.settings().AlarmShellString = "blatalarm.sh";
    alerts.raiseAlarm("DISTRESS one");  // the same text: not tried again
    alerts.raiseAlarm("DISTRESS two");
    b.commandRuns("blatalarm", 1);
    alerts.raiseAlarm("DISTRESS two");  // a command that works runs every time
    b.commandRuns("blatalarm", 2);
    alerts.raiseAlarm("DISTRESS one");
    EXPECT_EQ(b.commandRuns("blatalarm", 3),
              (std::vector<std::string>{b.record("DISTRESS two"), b.record("DISTRESS two"),
                                        b.record("DISTRESS one")}));
    EXPECT_EQ(alerts.lastAlarmText(), "");

    rig.settings().AlarmShellEnabled = 0;
    alerts.raiseAlarm("DISTRESS three");
    EXPECT_EQ(readFile(fs::path(rig.dataDir()) / "alarmmessage.txt"), "DISTRESS one\n")
        << "no command, no file";
}

TEST(Alerts, OneDistressWindowAndSnapshotsOnlyOfTheMessageAndChartViews) {
    AlertBench b;
    ReceiverRig& rig = b.rig;
    output::AlertActions& alerts = rig.outputs().alerts;
    rig.settings().AlarmShellEnabled = 0;
    for (int view = 0; view <= 3; ++view) {
        rig.settings().ViewState = view;
        alerts.raiseAlarm("DISTRESS view " + std::to_string(view));
        EXPECT_EQ(alerts.takeSnapshotRequest(), view == 1 || view == 3) << view;
    }
    EXPECT_FALSE(alerts.takeSnapshotRequest()) << "a request is taken once";
    EXPECT_EQ(rig.windows.distressCreated, 1);
    EXPECT_EQ(rig.windows.distressText, "DISTRESS view 3");
    rig.windows.cancelDistress();
    alerts.raiseAlarm("DISTRESS again");
    EXPECT_EQ(rig.windows.distressCreated, 2) << "Cancel destroyed it; the next alarm makes one";

    alerts.raiseAlert("an alert");
    fs::remove(fs::path(rig.dataDir()) / "alarm.wav");
    alerts.raiseAlarm("DISTRESS silent");
    EXPECT_EQ(rig.played(6).size(), 6u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.played(0).size(), 6u) << "a missing sound file starts no player";
}

TEST(Alerts, FloatingWindowShowsTheTwoLatestLinesNewestOnTop) {
    AlertBench b;
    ReceiverRig& rig = b.rig;
    output::OutputSet& out = rig.outputs();
    out.router.floatingWindowLine("first");
    out.floating.toggle();
    EXPECT_EQ(rig.settings().Floating, 1);
    ASSERT_TRUE(rig.windows.floating);
    EXPECT_EQ(rig.windows.floatingLines, (std::vector<std::string>{"first", ""}));
    out.router.floatingWindowLine("second");
    EXPECT_EQ(rig.windows.floatingLines, (std::vector<std::string>{"second", "first"}));
    out.router.floatingWindowLine("third");
    EXPECT_EQ(rig.windows.floatingLines, (std::vector<std::string>{"third", "second"}));
    out.router.replaceInFloatingLines("second", "2nd");
    EXPECT_EQ(rig.windows.floatingLines, (std::vector<std::string>{"third", "2nd"}));

    // Opened by the command 750 x 50, centred and shifted 50 px, plus the
    // caption; reopened at start-up where it was left.
    EXPECT_EQ(rig.windows.openedFrames.back(), (platform::WindowFrame{635, 565, 750, 74}));
    rig.windows.moveFloating({10, 20, 750, 59});
    out.floating.toggle();
    EXPECT_FALSE(rig.windows.floating);
    EXPECT_EQ(rig.settings().Floating, 0);
    EXPECT_EQ(rig.settings().FloatPlace, (core::Rect{10, 20, 760, 79}));
    rig.settings().Floating = 1;
    out.floating.restore();
    EXPECT_EQ(rig.windows.openedFrames.back(), (platform::WindowFrame{10, 20, 750, 59}));
    out.floating.closeForConfigurationLoad();
    rig.settings().FloatPlace = {5000, 20, 5750, 79};  // a screen that is gone
    rig.settings().Floating = 1;
    out.floating.restore();
    EXPECT_EQ(rig.windows.openedFrames.back(), (platform::WindowFrame{635, 572, 750, 59}));
}

}  // namespace
}  // namespace selvane::testing

namespace selvane::output {
namespace {

TEST(AlertStringList, SortedLikeAListBoxAndStoredIntoTheFiftySlots) {
    AlertSlots slots{};
    slots[3] = "mayday";
    slots[10] = "Distress";
    slots[49] = "235012345";
    AlertStringList list(slots);
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"235012345", "Distress", "mayday"}));
    EXPECT_TRUE(list.add("distress"));
    EXPECT_TRUE(list.add("PAN PAN"));
    EXPECT_FALSE(list.add(""));
    EXPECT_FALSE(list.add(std::string(127, 'x'))) << "could not be read back";
    EXPECT_EQ(list.entries(),
              (std::vector<std::string>{"235012345", "Distress", "distress", "mayday", "PAN PAN"}));
    list.remove(0);
    list.remove(-1);  // nothing selected
    list.remove(4);   // off the list
    const AlertSlots stored = list.toSlots();
    EXPECT_EQ(stored[0], "Distress");
    EXPECT_EQ(stored[3], "PAN PAN");
    EXPECT_EQ(stored[4], "");
    EXPECT_EQ(stored[49], "");

    for (int i = 0; i < 60; ++i) list.add("s" + std::to_string(100 + i));
    EXPECT_EQ(list.toSlots()[49], "s145") << "entries beyond the 50th are dropped";
}

}  // namespace
}  // namespace selvane::output
