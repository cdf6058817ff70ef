// The chart object on a plate carrée test chart (0.01 degree a pixel from
// 51N 2W, 200 x 100 pixels, fitted with a constant jitter of half a pixel,
// so that a calibrated position lands on its pixel's centre):
// what it draws for each kind of mark, zoom and drag, quick charts, the
// swap of image and calibration, file names, the centre and the right-click.
#include "chart/chart.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "chart_files.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "platform/fakes/fake_ui.h"
#include "platform/fakes/recording_canvas.h"

namespace selvane::chart {
namespace {

using platform::Point;
using platform::RecordingCanvas;
using Kind = RecordingCanvas::Kind;

class ChartTest : public ::testing::Test {
  protected:
    // settings and ui are declared before chart, so both exist when its constructor receives them;
    // dir is declared first and is destroyed last.
    ChartTest() : chart(settings, ui, [] { return 16384; }) {}

    // A chart image and its calibration under `name` (calibration name
    // given separately when it differs).
    std::string makeChart(const std::string& name, std::string clb = "") {
        // Without an explicit name the calibration takes the image's stem, so Harbour.bmp gives
        // Harbour.clb.
        if (clb.empty()) clb = name.substr(0, name.rfind('.')) + ".clb";
        // At 0.01 degree a pixel from 51N 2W, the centre pixel (100, 50) is 50.5N 1W, and one
        // degree spans 100 pixels.
        dir.write(clb, test::plateCarreeCalibration(51, -2, 0.01,
                                                    {{0, 0}, {199, 0}, {0, 99}, {150, 60}}));
        return dir.write(name, test::makeBmp(200, 100, 24));
    }
    void add(const std::string& line) {
        store.currentLine() = line;
        store.commit(core::MessageStore::Layout::NewestOnTop);
    }
    RecordingCanvas draw(MarkSources sources = {}) {
        RecordingCanvas canvas(200, 100);
        chart.draw(canvas, store, sources);
        return canvas;
    }

    test::TempDir dir{"chart"};
    core::Settings settings;
    platform::FakeUi ui;
    core::MessageStore store;
    Chart chart;
};

// 50.5N 1.25W lands at x = (-1.25 + 2) / 0.01 = 75 and y = (51 - 50.5) / 0.01 = 50, and the
// distress triangle rises 10 pixels above it. The area call's 50N 2W corner is pixel (0, 100), and
// its one-degree square reaches (100, 200) with no fill. The beacon at 50.8N 1.5W is pixel (50,
// 20), drawn as a 6 x 6 circle from (47, 17). The NAVTEX mark has no label.
TEST_F(ChartTest, EachKindOfMarkIsDrawnAtItsPixelWithItsLabel) {
    chart.openChart(makeChart("test.bmp"));
    struct Case {
        MarkSources sources;
        const char* line;
        Kind kind;
        std::vector<Point> points;  // polygon corners, or the ellipse's corner
        std::optional<platform::Rgb> fill;
        const char* label;
        Point labelAt;
    } cases[] = {
        {{},
         "DISTRESS (distress) from 235012345 flooding N50\xB0 30' W001\xB0 15' ",
         Kind::Polygon,
         {{75, 40}, {67, 55}, {83, 55}},
         platform::colours::kRed,
         "235012345",
         {78, 53}},
        {{},
         "002320001 (routine) from 235012345 posn N50\xB0 48' W001\xB0 48'",
         Kind::Polygon,
         {{20, 15}, {16, 22}, {24, 22}},
         platform::Rgb{255, 128, 0},
         "235012345",
         {23, 23}},
        {{},
         "area call N50\xB0->01\xB0 W002\xB0->01\xB0 from 002320001 x",
         Kind::Polygon,
         {{0, 100}, {100, 100}, {100, 200}, {0, 200}},
         std::nullopt,
         "002320001",
         {3, 103}},
        {{.dgps = true},
         " Beacon ID 441  N50.8 W1.5 310.5kHz",
         Kind::Ellipse,
         {{47, 17}},
         platform::Rgb{255, 127, 255},
         "[441]",
         {53, 23}},
        {{.navtex = true},
         "BUOY 50-30.0N 001-00.0W",
         Kind::Polygon,
         {{100, 45}, {96, 52}, {104, 52}},
         platform::Rgb{255, 128, 0},
         "",
         {}},
    };
    for (const Case& c : cases) {
        // Purging leaves only the case's own line, so exactly one shape and at most one label are
        // drawn.
        store.purge();
        add(c.line);
        const RecordingCanvas canvas = draw(c.sources);
        const auto image = canvas.of(Kind::Image);
        ASSERT_EQ(image.size(), 1u);
        EXPECT_EQ(image[0].rect, (platform::PixelRect{0, 0, 200, 100})) << "unscaled in the corner";
        const auto shapes = canvas.of(c.kind);
        ASSERT_EQ(shapes.size(), 1u) << c.line;
        if (c.kind == Kind::Ellipse) {
            EXPECT_EQ(shapes[0].rect, (platform::PixelRect{c.points[0].x, c.points[0].y, 6, 6}));
        } else {
            EXPECT_EQ(shapes[0].points, c.points) << c.line;
        }
        EXPECT_EQ(shapes[0].fill, c.fill) << c.line;
        const auto texts = canvas.of(Kind::Text);
        // An empty expected label means that no text may be drawn.
        ASSERT_EQ(texts.size(), *c.label ? 1u : 0u) << c.line;
        if (*c.label) {
            EXPECT_EQ(texts[0].text, c.label);
            EXPECT_EQ(texts[0].points[0], c.labelAt);
            EXPECT_EQ(texts[0].font, (platform::Font{platform::FontFace::Sans, 12}));
        }
    }
    // Opaque labels take the background colour of the table.
    settings.LabelOpaque = 1;
    settings.LabelColour = 2;
    settings.LabelBackground = 4;
    add("DISTRESS from 235012345 N50\xB0 30' W001\xB0 15'");
    const auto label = draw().of(Kind::Text).back();
    EXPECT_EQ(label.colour, platform::colours::kRed);
    EXPECT_EQ(label.fill, platform::colours::kYellow);
}

TEST_F(ChartTest, ZoomKeepsTheCentreAndStaysWithinItsLimits) {
    chart.openChart(makeChart("test.bmp"));
    add("x posn N50\xB0 30' W001\xB0 00'");  // the centre pixel (100, 50)
    add("x posn N50\xB0 30' W000\xB0 54'");  // 10 pixels right of it
    // One zoomIn and one inward wheel notch each multiply the scale by 1.414.
    chart.zoomIn();
    chart.wheelNotch(-1);
    EXPECT_DOUBLE_EQ(settings.Mapscale, 1.414 * 1.414);
    const auto marks = draw().of(Kind::Polygon);
    ASSERT_EQ(marks.size(), 2u);
    // The mark on the centre pixel stays at x = 100, and its apex is still 5 pixels above, as at
    // scale 1.
    EXPECT_EQ(marks[0].points[0], (Point{100, 45}));
    // 10.5 image pixels times 1.414 squared is 20.99, truncated to 20, so the second apex sits at
    // x = 120.
    EXPECT_EQ(marks[1].points[0], (Point{100 + static_cast<int>(10.5 * 1.414 * 1.414), 45}));
    // Forty steps overshoot the upper limit and eighty notches overshoot the lower one; each stops
    // at its bound.
    for (int i = 0; i < 40; ++i) chart.zoomIn();
    EXPECT_DOUBLE_EQ(settings.Mapscale, kMaxScale);
    for (int i = 0; i < 80; ++i) chart.wheelNotch(1);
    EXPECT_DOUBLE_EQ(settings.Mapscale, kMinScale);
    // Zero, negative, NaN and huge stored scales must all come back into range on reload. NaN
    // fails both comparisons, so it cannot pass this check.
    for (double stored : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        settings.Mapscale = stored;
        chart.reloadIfSettingsChanged();
        EXPECT_TRUE(settings.Mapscale >= kMinScale && settings.Mapscale <= kMaxScale) << stored;
    }
}

TEST_F(ChartTest, DragMovesTheCentreByScreenPixelsOverTheZoom) {
    chart.openChart(makeChart("test.bmp"));
    // Drawing first shows the chart centred at (100, 50), which the drag then moves.
    draw();
    settings.Mapscale = 2;
    chart.press({10, 10});
    // A 100 x 20 screen drag at scale 2 is 50 x 10 image pixels, and the centre moves against the
    // drag, from (100, 50) to (50, 40).
    EXPECT_TRUE(chart.drag({110, 30}, true));
    EXPECT_EQ(chart.centre(), (Point{50, 40}));
    // A drag reported with the button up ends the gesture, so the next drag moves nothing and
    // returns false.
    chart.drag({120, 30}, false);  // the button was let go elsewhere
    EXPECT_FALSE(chart.drag({200, 30}, true));
    EXPECT_EQ(chart.centre(), (Point{50, 40}));
}

TEST_F(ChartTest, QuickChartsKeepPlaceAndZoomOfTheChartLeft) {
    const std::string a = makeChart("Harbour.bmp"), b = makeChart("approach.jpg", "approach.clb");
    EXPECT_FALSE(chart.quickSetEnabled()) << "only while a chart is shown";
    chart.openChart(a);
    draw();
    chart.setQuickChart(2);
    EXPECT_EQ(settings.Quick[2], a);
    EXPECT_TRUE(chart.quickGoChecked(2));
    // A set slot is labelled with its file's stem. The empty slot 3 reads Quick chart 4, counting
    // from one, and cannot be chosen.
    EXPECT_EQ(chart.quickGoText(2), "Harbour");
    EXPECT_EQ(chart.quickGoText(3), "Quick chart 4");
    EXPECT_FALSE(chart.quickGoEnabled(3));

    settings.Quick[3] = b;
    settings.QuickZoom[3] = 2;
    settings.QuickLat[3] = 50.5;
    settings.QuickLon[3] = -1.5;
    chart.zoomIn();
    chart.press({0, 0});
    // 20 screen pixels at scale 1.414 are 14 image pixels.
    chart.release({20, 0});  // centre 100 - 14 = 86
    // Going to slot 3 first stores the shown chart's place and zoom in its own slot, 2, and then
    // opens approach.jpg with slot 3's zoom and position.
    chart.goQuickChart(3);
    // The position of the centre pixel's corner, half a pixel off its centre.
    EXPECT_NEAR(settings.QuickLat[2], 50.505, 1e-6);
    EXPECT_NEAR(settings.QuickLon[2], -1.145, 1e-6);
    EXPECT_DOUBLE_EQ(settings.QuickZoom[2], 1.414);
    EXPECT_EQ(settings.Mapname, b);
    EXPECT_DOUBLE_EQ(settings.Mapscale, 2);
    draw();
    // 50.5N 1.5W is pixel (50, 50) on the test calibration.
    EXPECT_EQ(chart.centre(), (Point{50, 50})) << "the slot's position";
    EXPECT_TRUE(chart.quickGoChecked(3));
    EXPECT_EQ(chart.quickGoText(3), "approach");
    chart.clearQuickChart(3);
    EXPECT_FALSE(chart.quickClearEnabled(3));
}

TEST_F(ChartTest, ImageAndCalibrationChangeTogether) {
    const std::string a = makeChart("a.bmp");
    chart.openChart(a);
    draw();
    const ChartTransform before = *chart.transform();
    // B's calibration is good but its image is not there yet.
    dir.write("b.clb", test::plateCarreeCalibration(10, 20, 0.5, {{0, 0}, {10, 0}, {0, 10}}));
    chart.openChart(dir / "b.bmp");
    // Two draws while b.bmp is missing keep a shown with its transform and raise only one message
    // box.
    draw();
    draw();
    EXPECT_EQ(chart.shownPath(), a);
    EXPECT_EQ(chart.transform()->latitudeCoefficients(), before.latitudeCoefficients());
    ASSERT_EQ(ui.boxes.size(), 1u) << "reported once";
    EXPECT_NE(ui.boxes[0].find("b.bmp cannot be shown"), std::string::npos) << ui.boxes[0];
    // Once the image exists, the next draw opens b with its pending calibration, with no new
    // openChart call.
    dir.write("b.bmp", test::makeBmp(40, 40, 8));
    draw();
    EXPECT_EQ(chart.shownPath(), dir / "b.bmp") << "read once the file is there";
    // b's calibration is 0.5 degree a pixel from 10N. With the half-pixel jitter, coordinate 2.5
    // is the centre of row 2, at 10 - 2 x 0.5 = 9.
    EXPECT_NEAR(chart.transform()->pixelToLatitude(0, 2.5), 9, 1e-4);
    EXPECT_EQ(ui.title(), "Selvane - Map: " + dir / "b.bmp");

    // Charts refused outright leave the one shown, and Mapname names it.
    struct Case {
        std::string chart, calibration, box;
    } cases[] = {
        {"nocal.bmp", "", Chart::kNoCalibration},
        {"line.bmp", test::plateCarreeCalibration(51, -2, 0.01, {{0, 0}, {5, 5}, {9, 9}}),
         "The chart line.bmp cannot be used: its calibration points lie on one line."},
    };
    for (const Case& c : cases) {
        // Only line.bmp gets a calibration, and its three points lie on a diagonal; nocal.bmp has
        // none.
        if (!c.calibration.empty()) dir.write("line.clb", c.calibration);
        chart.openChart(dir.write(c.chart, test::makeBmp(8, 8, 24)));
        EXPECT_EQ(ui.boxes.back(), c.box);
        EXPECT_EQ(settings.Mapname, dir / "b.bmp");
        EXPECT_EQ(chart.shownPath(), dir / "b.bmp");
    }
}

TEST_F(ChartTest, PathsAreOpenedAsGivenAndTheContentDecidesTheType) {
    struct Case {
        std::string chart, calibration;
    } cases[] = {{"Dir/Solent.BMP", "Dir/Solent.CLB"},
                 {"Dir/Poole.JPG", "Dir/poole.clb"},
                 {"Dir/bmp-named.jpg", "Dir/bmp-named.clb"}};
    std::filesystem::create_directories(dir.path / "Dir");
    for (const Case& c : cases) {
        // Each calibration uses a different spelling from calibrationCandidates, and bmp-named.jpg
        // holds BMP data under a JPEG extension.
        chart.openChart(makeChart(c.chart, c.calibration));
        EXPECT_TRUE(chart.prepareImage())
            << c.chart << ": " << (ui.boxes.empty() ? "" : ui.boxes.back());
        EXPECT_EQ(chart.shownPath(), dir / c.chart);
        // The second-to-last title is expected to name the file without its Dir/ folder.
        EXPECT_EQ(ui.titles[ui.titles.size() - 2], "Selvane - Map : " + c.chart.substr(4));
    }
}

TEST_F(ChartTest, MapLatOfZeroCentresTheImageOtherwiseThePosition) {
    const std::string path = makeChart("test.bmp");
    settings.Mapname = path;
    for (auto [lat, lon, centre] :
         {std::tuple{0.0, -1.5, Point{100, 50}}, std::tuple{50.5, -1.25, Point{75, 50}}}) {
        chart.loadChart(path, lat, lon);
        ASSERT_TRUE(chart.prepareImage());
        EXPECT_EQ(chart.centre(), centre) << lat;
    }
}

TEST_F(ChartTest, RightClickFindsTheNearestMessageOrLine) {
    chart.openChart(makeChart("test.bmp"));
    draw();
    // Two NAVTEX messages: EA01 at 50 30N 1W is pixel (100, 50), and EB02 at 50 10N 1 50W is near
    // pixel (17, 83).
    for (const char* l : {"ZCZC", "EA01 Niton", "5030N 00100W", "NNNN", "ZCZC", "EB02 Niton",
                          "5010N 00150W", "NNNN"})
        add(l);
    add("DISTRESS from 235012345 N50\xB0 30' W001\xB0 15' ");
    // A right-click at (20, 80) on the 200 x 100 view is nearest EB02, and the whole message from
    // ZCZC to NNNN comes back.
    const auto navtex = chart.lookUp(store, {.navtex = true}, {20, 80}, 200, 100);
    EXPECT_EQ(navtex.kind, Chart::Lookup::Kind::NavtexMessage);
    EXPECT_EQ(navtex.lines,
              (std::vector<std::string>{"ZCZC", "EB02 Niton", "5010N 00150W", "NNNN"}));
    // With NAVTEX off, a click at (0, 0) finds the distress call at (75, 50), and the answer is
    // that single line, the newest in the store.
    const auto dsc = chart.lookUp(store, {}, {0, 0}, 200, 100);
    EXPECT_EQ(dsc.kind, Chart::Lookup::Kind::DscLine);
    EXPECT_EQ(dsc.lines, std::vector<std::string>{store.lineAtAge(0)});
    store.purge();
    EXPECT_EQ(chart.lookUp(store, {}, {0, 0}, 200, 100).kind, Chart::Lookup::Kind::None);
}

}  // namespace
}  // namespace selvane::chart
