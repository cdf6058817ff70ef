#pragma once
// A chart's calibration: the text file beside the image that ties pixels to
// positions, and the affine transform fitted to it by least squares.
//
// A calibration line (the only lines that count; others are skipped):
//
//   Point7,xy,412,388,in,deg,50,30.0,N,1,15.0,W
//   |      |  |   |   |  |   |  |    | |  |    '- longitude hemisphere (W negative)
//   |      |  |   |   |  |   |  |    | |  '------ longitude minutes
//   |      |  |   |   |  |   |  |    | '--------- longitude degrees
//   |      |  |   |   |  |   |  |    '----------- latitude hemisphere (S negative)
//   |      |  |   |   |  |   |  '---------------- latitude minutes
//   |      |  |   |   |  |   '------------------- latitude degrees
//   |      |  |   |   '--'----------------------- fixed words
//   |      |  '---'------------------------------ pixel x, y (from the top-left)
//   '------'------------------------------------- "Point" and a number (ignored)
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvane::chart {

struct CalibrationPoint {
    int x = 0, y = 0;
    double latitude = 0.0, longitude = 0.0;
};

// Positions are degrees, north and east positive.
struct LatLon {
    double latitude = 0.0, longitude = 0.0;
};

// Points kept from one file; a 65th and later point overwrite the 64th.
inline constexpr int kMaxCalibrationPoints = 64;
// Pixel coordinates a calibration point may have.
inline constexpr int kMaxCalibrationPixel = 1 << 20;

// One line (a trailing CR is ignored); nothing when it is not a complete,
// in-range calibration point.
std::optional<CalibrationPoint> parseCalibrationLine(std::string_view line);
std::vector<CalibrationPoint> parseCalibration(std::string_view text);

// Where the calibration of a chart may be, in the order to try: the chart's
// path with its extension replaced by ".clb", then ".CLB", then with the
// file's name lower-cased and ".clb".
std::vector<std::string> calibrationCandidates(const std::string& chartPath);

// Pseudo-random integers 0..32767 for the jitter of the fit.
using RandomSource = std::function<int()>;
// A fixed-seed generator, so that a chart plots the same way on every run.
RandomSource defaultRandomSource();

class ChartTransform {
  public:
    // latitude = la[0] + la[1] x + la[2] y; longitude likewise with lo.
    ChartTransform(const std::array<double, 3>& la, const std::array<double, 3>& lo);

    double pixelToLatitude(double x, double y) const;
    double pixelToLongitude(double x, double y) const;
    // The inverse by Cramer's rule; finite for every finite position.
    double positionToPixelX(double lat, double lon) const;
    double positionToPixelY(double lat, double lon) const;

    const std::array<double, 3>& latitudeCoefficients() const { return la_; }
    const std::array<double, 3>& longitudeCoefficients() const { return lo_; }

  private:
    std::array<double, 3> la_, lo_;
    double determinant_;
};

struct FitResult {
    std::optional<ChartTransform> transform;
    std::string problem;  // why there is none
};

// Least squares over the basis 1, x, y, each pixel jittered by a fresh
// random fraction in [0, 1] (separate draws for latitude and longitude).
// Refuses fewer than three points, points on one line (in pixels or in
// positions) and anything not finite.
FitResult fitTransform(const std::vector<CalibrationPoint>& points, const RandomSource& random);

}  // namespace selvane::chart
