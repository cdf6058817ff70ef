// Chart images and calibration files as a user may hand them over: the
// first byte picks BMP, JPEG or calibration text, the rest is the file. An
// image that is taken has a usable size and all its pixels; every point a
// calibration keeps is within its limits, and a fit that succeeds maps its points to
// finite positions.
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <span>
#include <string_view>

#include "chart/calibration.h"
#include "chart/chart_image.h"
#include "fuzz_support.h"

using namespace selvane;

namespace {

void checkImage(const chart::ImageResult& r) {
    if (!r.ok()) return;
    FUZZ_CHECK(r.image.width >= chart::kMinImageWidth && r.image.height > 0);
    const auto pixels =
        static_cast<std::uint64_t>(r.image.width) * static_cast<std::uint64_t>(r.image.height);
    FUZZ_CHECK(pixels <= chart::kMaxImagePixels);
    FUZZ_CHECK(r.image.rgb.size() == pixels * 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            checkImage(chart::decodeBmp(file));
            break;
        case 1:
            checkImage(chart::decodeJpeg(file));
            break;
        default: {
            const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
            const std::vector<chart::CalibrationPoint> points = chart::parseCalibration(text);
            FUZZ_CHECK(points.size() <= static_cast<std::size_t>(chart::kMaxCalibrationPoints));
            for (const chart::CalibrationPoint& p : points) {
                // A point may lie off the image, up to the same distance.
                FUZZ_CHECK(std::abs(p.x) <= chart::kMaxCalibrationPixel);
                FUZZ_CHECK(std::abs(p.y) <= chart::kMaxCalibrationPixel);
                FUZZ_CHECK(std::isfinite(p.latitude) && std::fabs(p.latitude) <= 90.0);
                FUZZ_CHECK(std::isfinite(p.longitude) && std::fabs(p.longitude) <= 180.0);
            }
            const chart::FitResult fit = chart::fitTransform(points, chart::defaultRandomSource());
            if (fit.transform)
                for (const chart::CalibrationPoint& p : points) {
                    const chart::ChartTransform& t = *fit.transform;
                    FUZZ_CHECK(std::isfinite(t.pixelToLatitude(p.x, p.y)));
                    FUZZ_CHECK(std::isfinite(t.pixelToLongitude(p.x, p.y)));
                    FUZZ_CHECK(std::isfinite(t.positionToPixelX(p.latitude, p.longitude)));
                }
            break;
        }
    }
    return 0;
}
