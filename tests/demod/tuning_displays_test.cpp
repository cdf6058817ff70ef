// The spectrum and demodulator views, primitive by primitive: where the
// marker, the labels and the traces go, what a click tunes to, and that no
// subcarrier or range can send a coordinate out of an int.
#include "demod/tuning_displays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/fakes/recording_canvas.h"

namespace selvane::demod {
namespace {

using platform::Point;
using platform::RecordingCanvas;
using Kind = RecordingCanvas::Kind;

const SpectrumRange kDefault{0, 2000};

TEST(SpectrumGeometry, MarkerAndClickFollowTheSpanTheFftCovers) {
    // 1700 Hz: u0 = 1700 x 256 / 2000 = 217.6, truncated.
    EXPECT_EQ(markerY(1700.0, kDefault), 59);
    EXPECT_EQ(markerY(2000.0, kDefault), 20);
    EXPECT_EQ(markerY(0.0 + 200.0, kDefault), 276 - 25);

    struct Click {
        int x, y;
        std::optional<double> hz;
    } clicks[] = {{100, 20, std::nullopt}, {100, 21, 1992.1875}, {100, 275, 2000.0 - 2000.0 * 255 / 256},
                  {100, 276, std::nullopt}, {0, 100, std::nullopt}, {511, 148, 1000.0},
                  {512, 100, std::nullopt}};
    for (const Click& c : clicks) {
        EXPECT_EQ(spectrumClick(c.x, c.y, kDefault), c.hz) << c.x << "," << c.y;
    }

    // 0..5000 Hz: D = 9, so the FFT spans 5333.3 Hz around 2500 Hz and the
    // rows are mapped through that span, not through 5000 Hz.
    const SpectrumRange wide{0, 5000};
    const SpectrumSpan span = spectrumSpan(wide);
    EXPECT_NEAR(span.span, 48000.0 / 9, 1e-9);
    EXPECT_NEAR(*spectrumClick(10, 21, wide), 2500.0 + span.span / 2 - span.span / 256, 1e-9);
    // (2100 + 166.7) x 256 / 5333.3 = 108.8.
    EXPECT_EQ(markerY(2100.0, wide), 276 - 108);
}

TEST(SpectrumGeometry, AnySubcarrierKeepsTheCoordinatesInsideAnInt) {
    for (double hz : {std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity(), -1e300, 1e300, 0.0, 100.0}) {
        const int y = markerY(hz, kDefault);
        EXPECT_GE(y, 276 - 256 * 4) << hz;
        EXPECT_LE(y, 276) << hz;
        EXPECT_GE(hfReferenceLevel(hz, -100.0), -5000) << hz;
        EXPECT_LE(hfReferenceLevel(hz, -100.0), 5000) << hz;
    }
    // A range that cannot be (bottom above top) still maps.
    EXPECT_EQ(markerY(1550.0, {1500, 1200}), 276 - 128);
}

struct SpectrumFixture : ::testing::Test {
    SpectrumFixture() {
        for (int i = 0; i < 100; ++i) waterfall.column(WaterfallColumn{});
        in.range = kDefault;
        in.subcarrier = 1700.0;
        in.tuningLog = &log;
    }
    Waterfall waterfall;
    std::array<double, core::kSoftRingSize> log{};
    SpectrumViewInputs in;
    RecordingCanvas canvas{800, 400};
};

TEST_F(SpectrumFixture, WaterfallMarkerAndLabelsStandWhereTheyShould) {
    drawSpectrumView(canvas, waterfall, in);
    const auto images = canvas.of(Kind::Image);
    ASSERT_EQ(images.size(), 2u);
    // Oldest columns (100..511) first at the left, the newest (0..99) at the right.
    EXPECT_EQ(images[0].rect, (platform::PixelRect{0, 20, 412, 256}));
    EXPECT_EQ(images[0].source, (platform::PixelRect{100, 0, 412, 128}));
    EXPECT_EQ(images[1].rect, (platform::PixelRect{412, 20, 100, 256}));
    EXPECT_EQ(images[1].source, (platform::PixelRect{0, 0, 100, 128}));

    const auto lines = canvas.of(Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].colour, platform::colours::kRed);
    EXPECT_EQ(lines[0].points, (std::vector<Point>{{0, 59}, {511, 59}}));

    ASSERT_NE(canvas.findText("2000 Hz"), nullptr);
    EXPECT_EQ(canvas.findText("2000 Hz")->points[0], (Point{515, 15}));
    ASSERT_NE(canvas.findText("1700 Hz"), nullptr);
    EXPECT_EQ(canvas.findText("1700 Hz")->points[0], (Point{515, 271 - 217}));
    ASSERT_NE(canvas.findText("0 Hz"), nullptr);
    EXPECT_EQ(canvas.findText("0 Hz")->points[0], (Point{515, 271}));
    EXPECT_TRUE(canvas.of(Kind::Polyline).empty()) << "no trace without auto-tune";
    EXPECT_TRUE(waterfall.valid());
}

TEST_F(SpectrumFixture, AutoTuneTraceShowsTheLastTenSecondsOldestAtTheLeft) {
    in.showTrace = true;
    in.ringWriteIndex = 3990;
    for (std::size_t i = 0; i < log.size(); ++i) log[i] = 1500.0;
    log[3990] = 1000.0;  // the oldest value: the first point
    log[(3990 + 3980) % 4000] = 2000.0;  // floor(12.8 x 311) = 3980: the last point
    drawSpectrumView(canvas, waterfall, in);
    const auto traces = canvas.of(Kind::Polyline);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].colour, kTraceColour);
    ASSERT_EQ(traces[0].points.size(), 312u);
    EXPECT_EQ(traces[0].points.front(), (Point{200, 276 - 128}));
    EXPECT_EQ(traces[0].points[1], (Point{201, 276 - 192}));
    EXPECT_EQ(traces[0].points.back(), (Point{511, 20}));
}

TEST_F(SpectrumFixture, SubcarrierOutsideTheRangeShowsNoMarker) {
    in.subcarrier = 2500.0;
    drawSpectrumView(canvas, waterfall, in);
    EXPECT_TRUE(canvas.of(Kind::Line).empty());
    EXPECT_EQ(canvas.findText("2500 Hz"), nullptr);
}

// ---- demodulator view ----

struct SignalFixture : ::testing::Test {
    SignalFixture() {
        for (int i = 0; i < kSampleRingSize; ++i) {
            state.raw[static_cast<std::size_t>(i)] = i % 100 - 50;
            state.phase[static_cast<std::size_t>(i)] = (i % 7) * 0.25;
            state.phaseDiff[static_cast<std::size_t>(i)] = -(i % 5) * 0.33;
        }
        for (int i = 0; i < 4000; ++i) ring.store(i % 3 - 1.5);
        for (int i = 0; i < 4000; ++i) ring200.store(7.9);
        for (int i = 0; i < 900; ++i) raw200[static_cast<std::size_t>(i)] = -i % 20;
        in.state = &state;
        in.ring = &ring;
        in.ring200 = &ring200;
        in.raw200 = raw200.data();
        in.raw200Length = 900;
        in.subcarrier = 1700.0;
    }
    std::vector<RecordingCanvas::Op> linesAt(int y) const {
        std::vector<RecordingCanvas::Op> out;
        for (const auto& op : canvas.of(Kind::Line))
            if (op.points[0].y == y && op.points[1].y == y) out.push_back(op);
        return out;
    }
    std::size_t ticks() const {
        std::size_t n = 0;
        for (const auto& op : canvas.of(Kind::Line))
            if (op.points[1].y - op.points[0].y == 5 && op.points[0].x == op.points[1].x) ++n;
        return n;
    }
    DemodState state;
    core::SoftBitRing ring;
    core::SoftBitRing ring200;
    std::array<int, 900> raw200{};
    SignalViewInputs in;
    RecordingCanvas canvas{800, 400};
};

TEST_F(SignalFixture, VhfShowsAudioPhasePhaseDifferenceAndSoftValues) {
    in.mode = core::Mode::Vhf;
    in.rawRingLength = 800;
    state.sampleIndex = 790;
    drawSignalView(canvas, in);
    for (int y : {100, 150, 200, 250}) EXPECT_EQ(linesAt(y).size(), 1u) << y;
    EXPECT_EQ(ticks(), 4u * 20u);
    ASSERT_NE(canvas.findText("DSC VHF channel 70 (156.525 MHz)"), nullptr);
    EXPECT_EQ(canvas.findText("DSC VHF channel 70 (156.525 MHz)")->points[0], (Point{10, 320}));

    const auto traces = canvas.of(Kind::Polyline);
    ASSERT_EQ(traces.size(), 4u);  // audio, phase, difference, soft values
    // Audio from the oldest sample (index 790), wrapping at 800: y = 100 + raw / 2.
    EXPECT_EQ(traces[0].points[0], (Point{0, 100 + (790 % 100 - 50) / 2}));
    EXPECT_EQ(traces[0].points[10], (Point{10, 100 + (0 % 100 - 50) / 2}));
    EXPECT_EQ(traces[0].points.size(), 800u);
    // Phase 0.25 x (790 % 7 = 6) = 1.5: y = 150 - trunc(-15) = 165.
    EXPECT_EQ(traces[1].points[0], (Point{0, 165}));
    // Difference -0.33 x (790 % 5 = 0) = 0, then -0.33 x 1: y = 200 + trunc(-3.3).
    EXPECT_EQ(traces[2].points[0], (Point{0, 200}));
    EXPECT_EQ(traces[2].points[1], (Point{1, 197}));
    // The 80 newest soft values, 10 pixels apart.
    ASSERT_EQ(traces[3].points.size(), 80u);
    EXPECT_EQ(traces[3].points[0].x, 0);
    EXPECT_EQ(traces[3].points[79].x, 790);
    EXPECT_EQ(traces[3].points[79].y, 250 + static_cast<int>(3999 % 3 - 1.5));
}

TEST_F(SignalFixture, AlternateModemAudioWrapsAtTheWholeRing) {
    in.mode = core::Mode::Hf;
    in.rawRingLength = kSampleRingSize;
    state.sampleIndex = 1750;
    drawSignalView(canvas, in);
    const auto audio = canvas.of(Kind::Polyline)[0];
    EXPECT_EQ(audio.points[0].y, 100 + (1750 % 100 - 50) / 2);
    EXPECT_EQ(audio.points[49].y, 100 + (1799 % 100 - 50) / 2);
    EXPECT_EQ(audio.points[50].y, 100 + (0 - 50) / 2) << "index 1800 is 0 again";
}

TEST_F(SignalFixture, MfHfReferenceLinesAndLabelsPerModem) {
    in.mode = core::Mode::Hf;
    in.rawRingLength = 800;
    drawSignalView(canvas, in);
    // 20 x (48000/1600 - 48000/1700) = 35.3 and 20 x (48000/1800 - 48000/1700) = -31.4.
    EXPECT_EQ(hfReferenceLevel(1700.0, -100.0), 35);
    EXPECT_EQ(hfReferenceLevel(1700.0, 100.0), -31);
    for (int y : {250, 285, 219}) EXPECT_FALSE(linesAt(y).empty()) << y;
    ASSERT_NE(canvas.findText("DSC assigned freqs MF 2187.5 kHz HF 4207.5, 6312, 8414.5, 12577, "
                              "16804.5kHz"),
              nullptr);
    // Labels centred on their lines (the recording canvas' text is 16 high).
    EXPECT_EQ(canvas.findText("1700")->points[0], (Point{0, 250 - 8}));
    EXPECT_EQ(canvas.findText("1600")->points[0], (Point{0, 285 - 8}));
    EXPECT_EQ(canvas.findText("1800")->points[0], (Point{0, 219 - 8}));

    // The alternate modem with auto-tune: the threshold line, no tone labels.
    RecordingCanvas alt(800, 400);
    in.altModem = true;
    in.autoTune = true;
    in.dscThreshold = -10.0;  // floor(-2.5) = -3
    drawSignalView(alt, in);
    EXPECT_EQ(alt.findText("1600"), nullptr);
    bool threshold = false;
    for (const auto& op : alt.of(Kind::Line))
        threshold = threshold || (op.colour == kThresholdColour && op.points[0].y == 247);
    EXPECT_TRUE(threshold);
}

TEST_F(SignalFixture, DgpsDrawsEachRunningPathInItsColour) {
    in.mode = core::Mode::Dgps;
    in.rawRingLength = kSampleRingSize;
    struct Case {
        int baud;
        int red, green;  // polylines of each colour: audio and soft values
    } cases[] = {{0, 2, 0}, {1, 0, 2}, {2, 2, 2}};
    for (const Case& c : cases) {
        RecordingCanvas cv(800, 400);
        in.dgpsBaud = c.baud;
        drawSignalView(cv, in);
        int red = 0;
        int green = 0;
        for (const auto& op : cv.of(Kind::Polyline)) {
            red += op.colour == platform::colours::kRed;
            green += op.colour == platform::colours::kGreen;
        }
        EXPECT_EQ(red, c.red) << c.baud;
        EXPECT_EQ(green, c.green) << c.baud;
        EXPECT_EQ(cv.findText("DSC VHF channel 70 (156.525 MHz)"), nullptr);
    }
    // The 200 bit/s audio wraps at its own 900 entries.
    RecordingCanvas cv(800, 400);
    in.dgpsBaud = 1;
    in.index200 = 899;
    drawSignalView(cv, in);
    const auto audio = cv.of(Kind::Polyline)[0];
    EXPECT_EQ(audio.points[0].y, 100 + (-899 % 20) / 2);
    EXPECT_EQ(audio.points[1].y, 100);
}

}  // namespace
}  // namespace selvane::demod
