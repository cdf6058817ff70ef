// The window's view without the window, on the assembled receiver: the
// status panes, which display each view mode draws, clicks on the spectrum
// and the message view, Copy, the sorts and Purge, the spectrum fed by a
// played recording, paced playback and the view a stored setting starts in.
#include "app/view_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "chart/chart.h"
#include "chart/chart_image.h"
#include "demod/spectrum.h"
#include "platform/fakes/recording_canvas.h"
#include "test_application.h"

namespace selvane::app {
namespace {

using platform::RecordingCanvas;
using Kind = RecordingCanvas::Kind;

class ViewFrameTest : public ::testing::Test, public test::TestApplication {
  protected:
    // The fixture's name becomes part of its temporary folder's name. The frame is built last,
    // after both bases, so the application it wraps already exists.
    ViewFrameTest() : TestApplication("view"), frame(*app) {}

    // Fills the store's current line, then commits it in the given layout, so the base's commit
    // listener also records it in lines. With the default NewestOnTop layout, the latest line
    // shows on row 0.
    void addLine(const std::string& line,
                 core::MessageStore::Layout layout = core::MessageStore::Layout::NewestOnTop) {
        doc().messages().currentLine() = line;
        doc().messages().commit(layout);
    }
    // A fresh canvas each call, so the ops it returns are those of this one paint alone.
    RecordingCanvas draw() {
        RecordingCanvas canvas(800, 320);  // twenty rows of 16 pixels
        frame.draw(canvas);
        return canvas;
    }

    ViewFrame frame;
};

// From the table: VHF leaves the tuning pane empty. Navtex adds "hunting". DGPS adds a rate chosen
// by DgpsBaud (0 gives 100bps, 1 gives 200bps, 2 gives auto). The logged 1234.5 shows only with
// AutoTune 1 and HFmodem2 0; with HFmodem2 1 the pane falls back to Subcarrier.
TEST_F(ViewFrameTest, StatusPanesSayModeViewAndTuning) {
    struct Case {
        core::Mode mode;
        int view, baud, autoTune, modem2;
        const char* modeText;
        const char* viewText;
        const char* tuning;
    } cases[] = {
        {core::Mode::Vhf, 0, 0, 0, 0, "VHF DSC", "Signal", ""},
        {core::Mode::Hf, 1, 0, 0, 0, "HF DSC", "Messages", "Tuning 1612.5Hz"},
        {core::Mode::Hf, 2, 0, 1, 0, "HF DSC", "Spectrum (0-2400Hz)", "Tuning 1234.5Hz"},
        {core::Mode::Hf, 3, 0, 1, 1, "HF DSC", "Chart", "Tuning 1612.5Hz"},
        {core::Mode::Navtex, 0, 0, 0, 0, "Navtex", "Signal", "Tuning 1612.5Hz hunting"},
        {core::Mode::Dgps, 0, 0, 0, 0, "DGPS (100)", "Signal", "Tuning 1612.5Hz Rate 100bps"},
        {core::Mode::Dgps, 0, 1, 0, 0, "DGPS (200)", "Signal", "Tuning 1612.5Hz Rate 200bps"},
        {core::Mode::Dgps, 0, 2, 0, 0, "DGPS (Auto)", "Signal", "Tuning 1612.5Hz Rate auto"},
    };
    // The spectrum view's title takes its upper bound from SpectrumMax, hence "0-2400Hz".
    settings().SpectrumMax = 2400;
    doc().rings().tuningLog[640] = 1234.5;  // 640 values after the oldest (index 0)
    for (const Case& c : cases) {
        doc().SelectMode(c.mode);
        settings().ViewState = c.view;
        settings().DgpsBaud = c.baud;
        settings().AutoTune = c.autoTune;
        settings().HFmodem2 = c.modem2;
        settings().Subcarrier = 1612.5;
        // statusPanes reads only the application, so each case sees the settings just written
        // above it.
        const StatusPanes p = statusPanes(*app);
        EXPECT_EQ(p.mode, c.modeText);
        EXPECT_EQ(p.view, c.viewText);
        EXPECT_EQ(p.tuning, c.tuning) << c.modeText << " view " << c.view;
    }
}

// Each view paints something of its own kind: at least 40 lines for the signal, text for the
// messages, an image for the spectrum and a fill for the chart.
TEST_F(ViewFrameTest, EachViewModeDrawsItsDisplay) {
    doc().SelectMode(core::Mode::Hf);
    addLine("002320004 (routine) from 235012340");
    struct Case {
        int view;
        Kind kind;
        std::size_t atLeast;
    } cases[] = {{0, Kind::Line, 40}, {1, Kind::Text, 1}, {2, Kind::Image, 1}, {3, Kind::FillRect, 1}};
    for (const Case& c : cases) {
        frame.selectView(c.view);
        const RecordingCanvas canvas = draw();
        EXPECT_GE(canvas.of(c.kind).size(), c.atLeast) << c.view;
        // Every view starts its paint with a white fill of the background.
        EXPECT_EQ(canvas.ops.front().kind, Kind::FillRect);
        EXPECT_EQ(canvas.ops.front().colour, platform::colours::kWhite);
        if (c.view == 3) {
            // With no chart loaded, the chart view paints that background and nothing else.
            EXPECT_EQ(canvas.ops.size(), 1u) << "nothing but the background yet";
        }
    }
    // VHF has no spectrum: the command refuses it.
    doc().SelectMode(core::Mode::Vhf);
    frame.selectView(kSpectrumView);
    // The loop above ended in view 3, and the refused spectrum leaves ViewState there, which is
    // the chart view.
    EXPECT_EQ(settings().ViewState, kChartView);
}

TEST_F(ViewFrameTest, ScrollBarsBelongToTheMessageViewAlone) {
    for (int view : {0, 1, 2, 3}) {
        doc().SelectMode(core::Mode::Hf);
        frame.selectView(view);
        EXPECT_EQ(frame.showsScrollBars(), view == 1) << view;
    }
    // A configuration load that changes the view says so too.
    settings().ViewState = kSignalView;
    // Configuration 'C' is saved while the signal view is current, so loading it later moves the
    // view away from the message view.
    app->saveConfiguration('C');
    settings().ViewState = kMessageView;
    app->loadConfiguration('C');
    EXPECT_FALSE(frame.showsScrollBars());
}

TEST_F(ViewFrameTest, ClickOnTheWaterfallTunesAndClearsIt) {
    doc().SelectMode(core::Mode::Hf);
    frame.selectView(kSpectrumView);
    draw();
    // A paint in the spectrum view makes the waterfall valid; the click must then invalidate it.
    EXPECT_TRUE(app->spectrum().waterfall().valid());
    frame.leftPress({100, 21});
    EXPECT_DOUBLE_EQ(settings().Subcarrier, 1992.1875);
    EXPECT_FALSE(app->spectrum().waterfall().valid());
    // Row 21 lies in the waterfall and row 20 does not, so the waterfall's top edge sits between
    // them.
    frame.leftPress({100, 20});  // above the waterfall: nothing
    EXPECT_DOUBLE_EQ(settings().Subcarrier, 1992.1875);
}

TEST_F(ViewFrameTest, RightClickFindsTheMmsiDatabasesFirst) {
    {
        // A one-line coast station database in the data folder, which the frame reads when a
        // number is clicked.
        std::ofstream coast(dataDir() + "coaststn.txt");
        coast << "002320004 GBR           Falmouth\n";
    }
    addLine("002320004 (routine) from 235012340  J3");
    addLine("no number on this line");
    addLine("ALL SHIPS from ?211234560 x");
    doc().SelectMode(core::Mode::Vhf);
    frame.selectView(kMessageView);
    draw();  // measures the 8 x 16 characters of the recording canvas
    // Rows run 16 px from the newest line. Row 0's number has a leading '?' and gives the stored
    // message "Already failed ITU lookup". Row 1 has no number. Row 2's first number is in
    // coaststn.txt and gives its place name. Row 2's second number is not in the file and is
    // returned for lookup.
    struct Case {
        int x, y;
        MmsiRequest::Kind kind;
        std::string text;  // the message, or the MMSI looked up
    } cases[] = {
        {8 * 3, 0, MmsiRequest::Kind::Message, "Already failed ITU lookup"},
        {8 * 5, 16, MmsiRequest::Kind::Message, "No MMSI found"},
        {8 * 2, 32, MmsiRequest::Kind::Message, "002320004: Falmouth"},
        // Just right of the second number (columns 25..33) still finds it.
        {8 * 34, 32, MmsiRequest::Kind::LookUp, "235012340"},
    };
    for (const Case& c : cases) {
        const MmsiRequest r = frame.rightClick({c.x, c.y});
        EXPECT_EQ(r.kind, c.kind) << c.x << "," << c.y;
        EXPECT_EQ(r.kind == MmsiRequest::Kind::LookUp ? r.mmsi : r.message, c.text);
    }
    // Scrolled right by 10 characters (20 quarter lines of 16 px): the same
    // screen position lies 10 characters further into the line, past the
    // start of the first number.
    for (int i = 0; i < 20; ++i) frame.scrollHorizontally(core::ScrollAction::LineForward);
    EXPECT_EQ(frame.rightClick({8 * 2, 32}).mmsi, "235012340");
}

TEST_F(ViewFrameTest, CopyTakesTheDraggedTextWithCrLfBetweenRows) {
    addLine("first line of text");
    addLine("second line of text");
    frame.selectView(kMessageView);
    draw();
    // The press on row 0 at character 7 and the release on row 1 at character 5 give "line of
    // text" from the first row and the first five characters, "first", of the second.
    frame.leftPress({8 * 7, 4});            // row 0 "second line...", character 7
    frame.mouseMove({8 * 5, 20}, true);     // row 1 "first line...", character 5
    frame.leftRelease({8 * 5, 20});
    EXPECT_EQ(frame.copySelection(), "line of text\r\nfirst");
    EXPECT_EQ(frame.messageState().selection.startRow, -1) << "cleared after a copy";
    EXPECT_EQ(frame.copySelection(), "");
}

TEST_F(ViewFrameTest, SortsKeepTheNavtexLineInReceptionAndPurgeFollowsTheStore) {
    doc().SelectMode(core::Mode::Navtex);
    frame.selectView(kMessageView);
    // An empty store leaves Purge disabled.
    EXPECT_FALSE(frame.purgeEnabled());
    for (const char* l : {"ZCZC EA01", "WARNING", "NNNN"}) addLine(l, core::MessageStore::Layout::Teleprinter);
    doc().messages().currentLine() = "ZCZC EA0";
    // The partial line "ZCZC EA0" is still being received, and the sort must leave it as it was.
    frame.sort(SortKey::Destination);
    EXPECT_EQ(doc().messages().currentLine(), "ZCZC EA0");
    EXPECT_EQ(doc().messages().writeIndex(), 0);
    EXPECT_TRUE(frame.purgeEnabled()) << "the write index is 0 after a sort";
    frame.purge();
    EXPECT_FALSE(frame.purgeEnabled());
    // Sorting is offered in the message view only.
    frame.selectView(kSignalView);
    EXPECT_FALSE(frame.sortsEnabled());
}

TEST_F(ViewFrameTest, PlayedRecordingFeedsTheWaterfallOnlyInTheSpectrumView) {
    std::vector<std::uint8_t> tone;
    // Two seconds of a 1500 Hz sine at 48 kHz, swinging 60 either side of the 8-bit midpoint 128.
    for (int i = 0; i < 48000 * 2; ++i)
        tone.push_back(static_cast<std::uint8_t>(128 + std::lround(60 * std::sin(i * 2 * M_PI * 1500 / 48000))));
    const std::string wav = writeRecording(tone);
    doc().SelectMode(core::Mode::Hf);
    frame.selectView(kSignalView);
    doc().PlaybackFile(wav);
    // Played back in the signal view, the recording draws no waterfall columns.
    EXPECT_EQ(app->spectrum().waterfall().columnsDrawn(), 0u);
    frame.selectView(kSpectrumView);
    doc().PlaybackFile(wav);
    // 2 s of audio and 11 s of silence, one column per 3072 samples.
    EXPECT_EQ(app->spectrum().waterfall().columnsDrawn(), (2u + 11u) * 48000u / 3072u);
}

TEST_F(ViewFrameTest, PacedPlaybackFeedsOneSecondACycle) {
    // Three seconds of silence at the 8-bit midpoint.
    const std::string wav = writeRecording(std::vector<std::uint8_t>(48000 * 3, 128));
    doc().SelectMode(core::Mode::Vhf);  // a one-second silence tail
    ASSERT_TRUE(doc().StartPacedPlayback(wav));
    EXPECT_TRUE(doc().playing);
    EXPECT_TRUE(ui.processTimer);
    // 46 header bytes, 3 s of audio and 1 s of silence, in 512-byte blocks
    // until a second has gone each cycle.
    std::uint64_t before = 0;
    int cycles = 0;
    // The cap of 10 cycles stops the loop if playback never ends.
    while (doc().playing && cycles < 10) {
        doc().ProcessingCycle();
        ++cycles;
        const std::uint64_t step = doc().samplesProcessed() - before;
        before = doc().samplesProcessed();
        // Only full cycles are checked; the last one feeds just what is left.
        if (doc().playing) {
            EXPECT_GE(step, 48000u);
            EXPECT_LT(step, 48000u + 512u);
        }
    }
    EXPECT_EQ(cycles, 4);
    // The count includes the 46 header bytes: 46 + 144000 + 48000 = 192046. At no more than 48511
    // a cycle, that needs 4 cycles.
    EXPECT_EQ(doc().samplesProcessed(), 46u + 3u * 48000u + 48000u);
    // Once playback ends, the processing timer stops and the title loses its playback text.
    EXPECT_FALSE(ui.processTimer);
    EXPECT_EQ(ui.title(), "Selvane");

    // Stop in the middle ends it at once.
    ASSERT_TRUE(doc().StartPacedPlayback(wav));
    doc().ProcessingCycle();
    doc().StopProcessing();
    EXPECT_FALSE(doc().playing);
    const std::uint64_t atStop = doc().samplesProcessed();
    doc().ProcessingCycle();
    // After StopProcessing, a further cycle processes nothing.
    EXPECT_EQ(doc().samplesProcessed(), atStop);
    EXPECT_FALSE(doc().StartPacedPlayback(dataDir() + "missing.wav"));
    // A file that cannot be opened makes StartPacedPlayback return false and puts up a message
    // box.
    EXPECT_FALSE(ui.boxes.empty());
}

TEST_F(ViewFrameTest, StoredViewStartsWhereTheModeHasIt) {
    struct Case {
        int vhf, stored, started;
    } cases[] = {{0, 1, 2}, {1, 1, 0}, {1, 2, 0}, {0, 2, 2}, {0, 3, 3}, {1, 7, 0}, {0, -1, 0}};
    for (const Case& c : cases) {
        doc().SelectMode(c.vhf ? core::Mode::Vhf : core::Mode::Hf);
        settings().ViewState = c.stored;
        ASSERT_TRUE(app->saveMainSettings());
        // Each case saves the main settings and reads them back, as a restart would.
        app->loadStartupSettings();
        EXPECT_EQ(settings().ViewState, c.started) << "vhf " << c.vhf << " stored " << c.stored;
    }
}

// ---- The chart display through the frame -------------------------------

class ChartFrameTest : public ViewFrameTest {
  protected:
    static std::string samplePath(const std::string& name) {
        // Sample charts are found two folders above the data folder that the build names.
        return std::string(SELVANE_TEST_DATA_DIR) + "/../../samples/charts/" + name;
    }
    // A painted picture as the window would read it back.
    static std::function<platform::Image()> pixels(int w, int h) {
        // A single-colour picture, so any pixel of the saved JPEG can be checked against the green
        // of 200.
        return [w, h] { return platform::Image(w, h, {10, 200, 30}); };
    }
    std::string logFile(const std::string& name) { return app->logPath(name); }
};

TEST_F(ChartFrameTest, ChartCommandAsksForAChartThenPlotsAndLooksUp) {
    ui.openFileAnswers.push_back(samplePath("english-channel.jpg"));
    frame.selectView(kChartView);
    // Choosing the chart view with no chart opens the file dialog, answered from openFileAnswers.
    // The next-to-last title names the view and the last names the loaded map.
    EXPECT_EQ(ui.titles.at(ui.titles.size() - 2), "Selvane - Chart view");
    EXPECT_EQ(ui.title(), "Selvane - Map : english-channel.jpg");
    // The message holds the position 50°30'N 1°15'W, which is 50.5, -1.25 with west negative. That
    // position is drawn as one polygon.
    addLine("DISTRESS (distress) from 235012345 flooding N50\xB0 30' W001\xB0 15'  14:32UTC");
    EXPECT_EQ(draw().of(Kind::Polygon).size(), 1u);
    EXPECT_TRUE(frame.showsMoveCursor());
    const chart::Chart& chart = app->chart();
    const auto at = chart::positionToScreen(*chart.transform(), chart.viewport(800, 320), {50.5, -1.25});
    ASSERT_TRUE(at);
    // A click 4 px right of the plotted position still finds the message, which is the newest line
    // (age 0).
    const MmsiRequest dsc = frame.rightClick({at->x + 4, at->y});
    EXPECT_EQ(dsc.kind, MmsiRequest::Kind::Message);
    EXPECT_EQ(dsc.message, doc().messages().lineAtAge(0));

    doc().SelectMode(core::Mode::Navtex);
    for (const char* l : {"ZCZC", "EA12 Niton", "BUOY 50-30.0N 001-15.0W", "NNNN"})
        addLine(l, core::MessageStore::Layout::Teleprinter);
    // In Navtex mode the right click returns all four lines of the received message as a popup.
    const MmsiRequest navtex = frame.rightClick({0, 0});
    EXPECT_EQ(navtex.kind, MmsiRequest::Kind::PopUp);
    EXPECT_EQ(navtex.lines, (std::vector<std::string>{"ZCZC", "EA12 Niton", "BUOY 50-30.0N 001-15.0W", "NNNN"}));

    // The wheel zooms the chart a step a notch, not the message view.
    frame.wheelNotch(-1);
    // In the chart view, one notch down changes Mapscale, not the message view's scroll.
    EXPECT_DOUBLE_EQ(settings().Mapscale, 1.414);
}

TEST_F(ChartFrameTest, SnapshotsAreStampedAndWrittenOncePerRequest) {
    settings().LogDirectory = dataDir();
    // The request is consumed by the next finishPaint, which writes the JPEG into LogDirectory
    // under a name built from the clock.
    frame.requestSnapshot();
    RecordingCanvas canvas(320, 200);
    frame.finishPaint(canvas, pixels(320, 200));
    // 7 December 2026, 14:30:05 UTC.
    const std::string name = logFile("dscimage261207143005.jpg");
    const chart::ImageResult saved = chart::readChartImage(name);
    ASSERT_TRUE(saved.ok()) << saved.error;
    EXPECT_EQ(saved.image.width, 320);
    EXPECT_EQ(saved.image.height, 200);
    // JPEG is lossy, so the green is allowed to be up to 8 from 200.
    EXPECT_LT(std::abs(saved.image.pixel(100, 100).g - 200), 8);
    const auto* stamp = canvas.findText("26-12-07 14:30:05UT");
    ASSERT_NE(stamp, nullptr);
    // The 19-character stamp at 8 px a character is 152 px from the right edge and one 16 px row
    // from the bottom.
    EXPECT_EQ(stamp->points[0], (platform::Point{320 - 19 * 8, 200 - 16})) << "on the corner";

    std::filesystem::remove(name);
    RecordingCanvas again(320, 200);
    // With no request pending, finishPaint draws nothing and writes no file.
    frame.finishPaint(again, pixels(320, 200));
    EXPECT_TRUE(again.ops.empty());
    EXPECT_FALSE(std::filesystem::exists(name)) << "one file per request";

    // The periodic FTP step in the chart view asks for FTPimage.
    settings().FTPseconds = 1;
    settings().ViewState = kChartView;
    // Two seconds pass, more than FTPseconds, so the next cycle in the chart view asks for a
    // snapshot.
    clock.advance(2);
    doc().ProcessingCycle();
    frame.finishPaint(again, pixels(64, 48));
    EXPECT_EQ(chart::readChartImage(logFile("currentchart.jpg")).image.width, 64);
}

TEST_F(ChartFrameTest, ConfigurationsCarryTheChartAndItsQuickCharts) {
    settings().Mapname = samplePath("english-channel.jpg");
    // This tells the application that settings were changed from outside, so Mapname is acted on.
    app->settingsOverridden();
    frame.selectView(kChartView);
    draw();
    app->chart().setQuickChart(2);
    ASSERT_TRUE(app->saveConfiguration('D'));
    app->chart().clearQuickChart(2);
    settings().Mapname.clear();
    // Loading configuration 'D' restores both the cleared quick chart slot and the cleared
    // Mapname.
    app->loadConfiguration('D');
    EXPECT_EQ(settings().Quick[2], samplePath("english-channel.jpg"));
    EXPECT_EQ(settings().Mapname, samplePath("english-channel.jpg"));
    draw();
    EXPECT_EQ(ui.title(), "Selvane - Map: " + samplePath("english-channel.jpg")) << "loaded again";
    // Going to quick chart 2 switches to the chart view and marks that slot as checked.
    frame.goQuickChart(2);
    EXPECT_EQ(settings().ViewState, kChartView);
    EXPECT_TRUE(app->chart().quickGoChecked(2));
}

TEST_F(ChartFrameTest, SplashRunsFiftyFramesOnItsOwnTimer) {
    std::filesystem::copy_file(samplePath("splash.bmp"), dataDir() + "splash.bmp");
    frame.startSplash();
    std::vector<std::optional<platform::PixelRect>> sources;
    for (int paint = 0; paint < 52; ++paint) {
        const RecordingCanvas c = draw();
        const auto images = c.of(Kind::Image);
        // Keeps the source rectangle of each paint's first image, or nothing when the paint drew
        // none.
        sources.push_back(images.empty() ? std::nullopt : std::optional(images[0].source));
        if (paint == 0 || paint == 50) {
            // The splash timer runs at the first paint and has stopped by paint 50.
            EXPECT_EQ(frame.splashTimerRunning(), paint == 0) << paint;
        }
    }
    EXPECT_EQ(sources[0], (platform::PixelRect{0, 0, 480, 225})) << "whole at first";
    // The second paint is the first count-down (from 50); the part left at
    // count c < 15 is 2(c-1)/30 of each side: c = 14 at paint 37.
    EXPECT_EQ(sources[37], (platform::PixelRect{(480 - 416) / 2, (225 - 195) / 2, 416, 195}));
    EXPECT_FALSE(sources[50]) << "the 51st paint is the display again";
}

}  // namespace
}  // namespace selvane::app
