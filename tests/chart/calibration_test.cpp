// Calibration files and the fitted transform: which lines count, where the
// file is looked for, an exact fit on a plate carrée chart, the jitter's
// bound, and the calibrations that cannot fix a chart.
#include "chart/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "chart_files.h"

namespace selvane::chart {
namespace {

// Yields 0 on every call, so fitTransform gets the same input on every run; the exact-fit test
// sets it against the default source, whose jitter must stay under a pixel.
RandomSource zeros() {
    return [] { return 0; };
}

// Degrees and decimal minutes become signed degrees: 50 and 30.0 N give 50 + 30 / 60 = 50.5, 1 and
// 15.0 W give -(1 + 15 / 60) = -1.25, and 33 and 52.5 S give -33.875. A trailing carriage return
// is accepted, and letters other than S and W leave the value positive. A line is refused for a
// missing field, a lower-case or non-numeric point name, yx, a non-finite number, an int overflow,
// 75 minutes, or a latitude past 90 or a longitude past 180.
TEST(Calibration, LinesCountOnlyWhenCompleteAndInRange) {
    struct Case {
        const char* line;
        bool valid;
        int x, y;
        double lat, lon;
    } cases[] = {
        {"Point1,xy,100,200,in,deg,50,30.0,N,1,15.0,W", true, 100, 200, 50.5, -1.25},
        {"Point1,xy,100,200,in,deg,50,30.0,N,1,15.0,W\r", true, 100, 200, 50.5, -1.25},
        {"Point12,xy,-5,7,in,deg,33,52.5,S,151,12.6,E", true, -5, 7, -33.875, 151.21},
        {"Point3,xy,1,2,in,deg,10,0,X,20,0,Q", true, 1, 2, 10, 20},  // other letters: positive
        {"Point1,xy,100,200,in,deg,50,30.0,N,1,15.0", false, 0, 0, 0, 0},    // eight fields
        {"point1,xy,100,200,in,deg,50,30.0,N,1,15.0,W", false, 0, 0, 0, 0},  // lower case
        {"Point1,xy,100,200,in,deg,50,nan,N,1,15.0,W", false, 0, 0, 0, 0},
        {"Point1,xy,100,200,in,deg,50,30,N,1,inf,W", false, 0, 0, 0, 0},
        {"Point1,xy,99999999999,200,in,deg,50,30,N,1,15,W", false, 0, 0, 0, 0},  // overflows an int
        {"Point1,xy,100,200,in,deg,91,0,N,1,15,W", false, 0, 0, 0, 0},
        {"Point1,xy,100,200,in,deg,50,75,N,1,15,W", false, 0, 0, 0, 0},   // minutes
        {"Point1,xy,100,200,in,deg,50,30,N,180,1,E", false, 0, 0, 0, 0},  // past 180
        {"Point1,xy,1x,200,in,deg,50,30,N,1,15,W", false, 0, 0, 0, 0},
        {"PointA,xy,1,200,in,deg,50,30,N,1,15,W", false, 0, 0, 0, 0},
        {"Point1,yx,1,200,in,deg,50,30,N,1,15,W", false, 0, 0, 0, 0},
    };
    // ASSERT_EQ ends the test at the first line whose acceptance is wrong; coordinates are
    // compared only for accepted lines.
    for (const Case& c : cases) {
        const auto p = parseCalibrationLine(c.line);
        ASSERT_EQ(p.has_value(), c.valid) << c.line;
        if (!p) continue;
        EXPECT_EQ(p->x, c.x);
        EXPECT_EQ(p->y, c.y);
        EXPECT_NEAR(p->latitude, c.lat, 1e-12) << c.line;
        EXPECT_NEAR(p->longitude, c.lon, 1e-12) << c.line;
    }
}

// Seventy lines at 1N 1E, each with x equal to its point number. The list stops growing at 64, and
// every later point replaces the last slot, so slot 63 ends with x = 69 while slot 62 keeps 62.
TEST(Calibration, PointsAfterTheSixtyFourthOverwriteIt) {
    std::string text;
    for (int i = 0; i < 70; ++i)
        text +=
            "Point" + std::to_string(i) + ",xy," + std::to_string(i) + ",0,in,deg,1,0,N,1,0,E\n";
    const auto points = parseCalibration(text);
    ASSERT_EQ(points.size(), 64u);
    EXPECT_EQ(points[62].x, 62);
    EXPECT_EQ(points[63].x, 69);
}

TEST(Calibration, FileIsLookedForBesideTheChartInThreeSpellings) {
    EXPECT_EQ(
        calibrationCandidates("/maps/Solent.JPG"),
        (std::vector<std::string>{"/maps/Solent.clb", "/maps/Solent.CLB", "/maps/solent.clb"}));
    EXPECT_EQ(calibrationCandidates("/Maps/CHART.bmp"),
              (std::vector<std::string>{"/Maps/CHART.clb", "/Maps/CHART.CLB", "/Maps/chart.clb"}));
    EXPECT_EQ(calibrationCandidates("/maps/v1.2/chart"),
              (std::vector<std::string>{"/maps/v1.2/chart.clb", "/maps/v1.2/chart.CLB"}));
}

// Pixel (x, y) lies at 51 - 0.0025 y, -2 + 0.0025 x, so (700, 300) is 50.25N 0.25W. An affine fit
// reproduces this linear map exactly, and it is checked both ways on a 9 x 9 grid that includes
// pixels between the calibration points.
TEST(Calibration, PlateCarreeChartFitsExactlyAndJitterStaysWithinAPixel) {
    // 1 / 400 degree a pixel from 51N 2W; the grid of the calibration
    // file format's example and a spread of further points.
    const std::vector<std::pair<int, int>> pixels = {
        {0, 0}, {1000, 0}, {0, 1000}, {700, 300}, {250, 900}};
    const auto points = parseCalibration(test::plateCarreeCalibration(51, -2, 0.0025, pixels));
    ASSERT_EQ(points.size(), pixels.size());
    const FitResult exact = fitTransform(points, zeros());
    const FitResult jittered = fitTransform(points, defaultRandomSource());
    ASSERT_TRUE(exact.transform && jittered.transform) << exact.problem;
    double worst = 0;
    for (int x = 0; x <= 1000; x += 125) {
        for (int y = 0; y <= 1000; y += 125) {
            const double lat = 51 - y * 0.0025, lon = -2 + x * 0.0025;
            const ChartTransform& t = *exact.transform;
            EXPECT_NEAR(t.pixelToLatitude(x, y), lat, 1e-9);
            EXPECT_NEAR(t.pixelToLongitude(x, y), lon, 1e-9);
            EXPECT_NEAR(t.positionToPixelX(lat, lon), x, 1e-6);
            EXPECT_NEAR(t.positionToPixelY(lat, lon), y, 1e-6);
            const ChartTransform& j = *jittered.transform;
            // worst is the largest distance, in pixels, between where the jittered transform puts
            // a grid position and that position's true pixel.
            worst = std::max(worst, std::hypot(j.positionToPixelX(lat, lon) - x,
                                               j.positionToPixelY(lat, lon) - y));
        }
    }
    // An error below one pixel in each of x and y keeps the distance under the unit square's
    // diagonal, sqrt(2).
    EXPECT_LT(worst, std::sqrt(2.0)) << "each pixel is jittered by less than one in x and y";
}

// Two points are too few, and three pixels on a diagonal are collinear. The third case has
// distinct pixels, but two of its positions coincide, so only the positions are collinear. Four
// identical points also fail as collinear. Each expected reason only needs to be a substring of
// the problem.
TEST(Calibration, ChartsThatCannotBeFittedAreRefusedWithAReason) {
    auto point = [](int x, int y, double lat, double lon) {
        return CalibrationPoint{x, y, lat, lon};
    };
    struct Case {
        std::vector<CalibrationPoint> points;
        const char* problem;
    } cases[] = {
        {{point(0, 0, 51, -2), point(100, 0, 51, -1)}, "at least three are needed"},
        {{point(0, 0, 51, -2), point(100, 100, 50, -1), point(200, 200, 49, 0)}, "lie on one line"},
        {{point(0, 0, 51, -2), point(100, 0, 51, -1), point(0, 100, 51, -2)},
         "positions lie on one line"},
        {{point(5, 5, 50, 1), point(5, 5, 50, 1), point(5, 5, 50, 1), point(5, 5, 50, 1)},
         "lie on one line"},
    };
    for (const Case& c : cases) {
        const FitResult r = fitTransform(c.points, zeros());
        EXPECT_FALSE(r.transform);
        EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
    }
}

// Twenty thousand variants of a valid line, each with one to six random inserts, deletions or
// replacements from a small alphabet. Whatever the parser accepts must stay within the latitude,
// longitude and pixel ranges, and the fixed seed makes every run try the same lines.
TEST(Calibration, FuzzedLinesGiveOnlyInRangePoints) {
    std::mt19937 rng(20261208);
    const std::string base = "Point7,xy,412,388,in,deg,50,30.25,N,1,15.5,W";
    const char alphabet[] = "0123456789,.-+eEnNaSWxyPoint \r\t";
    for (int i = 0; i < 20000; ++i) {
        std::string line = base;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            // at may equal the size so that an insert can append; erase and replace skip that
            // position.
            const std::size_t at = rng() % (line.size() + 1);
            // sizeof alphabet counts the terminating NUL, which the minus one leaves out.
            const char c = alphabet[rng() % (sizeof alphabet - 1)];
            switch (rng() % 3) {
                case 0:
                    line.insert(at, 1, c);
                    break;
                case 1:
                    if (at < line.size()) line.erase(at, 1);
                    break;
                default:
                    if (at < line.size()) line[at] = c;
                    break;
            }
        }
        if (auto p = parseCalibrationLine(line)) {
            EXPECT_TRUE(std::fabs(p->latitude) <= 90 && std::fabs(p->longitude) <= 180) << line;
            EXPECT_LE(std::abs(p->x), kMaxCalibrationPixel) << line;
        }
    }
}

}  // namespace
}  // namespace selvane::chart
