#pragma once
// The chart display as plain functions: where an image pixel and a position
// land in the window, the stretched image, and the symbols and labels of the
// marks, drawn on a canvas.
#include <optional>
#include <string>
#include <vector>

#include "chart/calibration.h"
#include "chart/positions.h"
#include "platform/canvas.h"

namespace selvane::core {
struct Settings;
}

namespace selvane::chart {

// Zoom limits (screen pixels per image pixel) and the zoom step.
inline constexpr double kMinScale = 1.0 / 64.0;
inline constexpr double kMaxScale = 64.0;
inline constexpr double kZoomStep = 1.414;
// Screen and image coordinates are kept within this, so that every cast to
// int is defined.
inline constexpr double kCoordinateLimit = 1e7;

// A zoom that can be used: within the limits, 1 when not finite.
double usableScale(double scale);
// Clamps a coordinate into +-kCoordinateLimit; 0 when not finite.
double clampCoordinate(double v);

// The image pixel at the middle of a client area of width x height.
struct Viewport {
    platform::Point centre;
    double scale = 1.0;
    int width = 0, height = 0;
};

// X = (pixelX - centre.x) * scale + width / 2, likewise Y; truncated.
platform::Point imageToScreen(const Viewport& v, double pixelX, double pixelY);
// The screen point of a position; nothing when the transform gives no
// finite pixel.
std::optional<platform::Point> positionToScreen(const ChartTransform& t, const Viewport& v,
                                                const LatLon& p);

// The label colour table, index 0..9 (others give black).
platform::Rgb labelColour(int index);
struct LabelStyle {
    int points = 12;
    platform::Rgb colour;
    std::optional<platform::Rgb> background;  // opaque labels
};
LabelStyle labelStyle(const core::Settings& s);

// The background of the chart display and, when there is an image, the part
// of it the viewport shows, stretched to the scale.
void drawChartImage(platform::Canvas& canvas, const platform::Image& image, const Viewport& v);
// The symbols and labels of the marks, in order.
void drawMarks(platform::Canvas& canvas, const ChartTransform& t, const Viewport& v,
               const std::vector<ChartMark>& marks, const LabelStyle& style);

// The mark of the given source nearest to a screen point within `limit`
// pixels (an area by its reference corner); nothing when there is none.
std::optional<std::size_t> nearestMark(const std::vector<ChartMark>& marks, MarkSource source,
                                       const ChartTransform& t, const Viewport& v,
                                       platform::Point click, double limit);

}  // namespace selvane::chart
