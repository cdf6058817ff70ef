// The bundled sample chart, a Mercator projection fitted by an affine
// transform: pixels go to positions and back exactly, and every position of
// the sample recordings (and a grid over the chart) lands within 3 pixels of
// the pixel GMT computed for it when the chart was drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "chart/calibration.h"
#include "chart/chart_image.h"

namespace selvane::chart {
namespace {

const std::string kCharts = std::string(SELVANE_TEST_DATA_DIR) + "/../../samples/charts/";

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SampleChart, PositionsLandWithinThreePixelsOfTheProjection) {
    const ImageResult image = readChartImage(kCharts + "english-channel.jpg");
    ASSERT_TRUE(image.ok()) << image.error;
    EXPECT_EQ(image.image.width, 1200);
    EXPECT_EQ(image.image.height, 586);
    const auto points = parseCalibration(read(kCharts + "english-channel.clb"));
    ASSERT_EQ(points.size(), 25u);
    const FitResult fit = fitTransform(points, defaultRandomSource());
    ASSERT_TRUE(fit.transform) << fit.problem;
    const ChartTransform& t = *fit.transform;

    for (int x = 0; x < 1200; x += 100) {
        for (int y = 0; y < 586; y += 100) {
            const double lat = t.pixelToLatitude(x, y), lon = t.pixelToLongitude(x, y);
            EXPECT_NEAR(t.positionToPixelX(lat, lon), x, 1e-6);
            EXPECT_NEAR(t.positionToPixelY(lat, lon), y, 1e-6);
        }
    }

    std::istringstream check(read(kCharts + "english-channel.check"));
    std::string label;
    double lat, lon, x, y, worstSample = 0, worst = 0;
    int positions = 0;
    for (std::string line; std::getline(check, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream(line) >> label >> lat >> lon >> x >> y;
        const double error =
            std::hypot(t.positionToPixelX(lat, lon) - x, t.positionToPixelY(lat, lon) - y);
        EXPECT_LT(error, 3.0) << label << " " << lat << " " << lon;
        EXPECT_TRUE(x >= 0 && x < 1200 && y >= 0 && y < 586) << label << " is on the chart";
        worst = std::max(worst, error);
        if (label != "grid") worstSample = std::max(worstSample, error);
        ++positions;
    }
    EXPECT_EQ(positions, 5 + 42);
    RecordProperty("worst_sample_error_px", std::to_string(worstSample));
    RecordProperty("worst_grid_error_px", std::to_string(worst));
    std::printf("plotting error on the sample chart: samples %.2f px, whole chart %.2f px\n",
                worstSample, worst);
}

}  // namespace
}  // namespace selvane::chart
