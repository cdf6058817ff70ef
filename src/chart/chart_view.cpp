/*
 * Draws the chart display and finds the mark under a click. Each position goes through
 * positionToScreen: the transform gives an image pixel, then imageToScreen maps it with the
 * viewport's centre, scale and size. Every screen coordinate is clamped by clampCoordinate before
 * it becomes an int. drawChartImage maps its corners with the same imageToScreen, so the stretched
 * image and the plotted marks line up. A mark whose pixel is not finite is skipped by both
 * drawMarks and nearestMark, so what is drawn and what can be picked agree.
 */
#include "chart/chart_view.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"

namespace selvane::chart {

namespace {

// Filled over the whole canvas first, so any part of the client area beyond the image shows this
// colour.
constexpr platform::Rgb kChartBackground{240, 240, 255};
constexpr platform::Rgb kOrange{255, 128, 0};
constexpr platform::Rgb kPink{255, 127, 255};
constexpr int kTriangleSize = 5;
constexpr int kDistressTriangleSize = 10;
constexpr int kCircleRadius = 3;
constexpr int kLabelOffset = 3;
// Point-size range that labelStyle forces the settings' label size into.
constexpr int kMinLabelPoints = 4;
constexpr int kMaxLabelPoints = 72;

// Clamping before the cast keeps it defined: NaN or infinity becomes 0, and a huge value stops at
// the coordinate limit.
int toInt(double v) {
    return static_cast<int>(clampCoordinate(v));
}

// An equilateral-looking triangle centred on the point. The apex is s above it, and the base
// corners sit 0.866*s to each side and 0.5*s below, truncated. For s = 5 this gives (x, y-5),
// (x-4, y+2), (x+4, y+2); distress marks use s = 10, giving side 8 and below 5.
void drawTriangle(platform::Canvas& canvas, platform::Point p, bool distress) {
    const int s = distress ? kDistressTriangleSize : kTriangleSize;
    const int side = static_cast<int>(0.866 * s);
    const int below = static_cast<int>(0.5 * s);
    canvas.polygon({{p.x, p.y - s}, {p.x - side, p.y + below}, {p.x + side, p.y + below}},
                   platform::colours::kBlack, 1, distress ? platform::colours::kRed : kOrange);
}

// The bounding box is 6 by 6 pixels with its corner 3 up and left, so the circle is centred on the
// point.
void drawCircle(platform::Canvas& canvas, platform::Point p) {
    canvas.ellipse({p.x - kCircleRadius, p.y - kCircleRadius, 2 * kCircleRadius, 2 * kCircleRadius},
                   kPink, 2, kPink);
}

}  // namespace

double usableScale(double scale) {
    // The finiteness check comes first because std::clamp gives no usable answer for NaN.
    if (!std::isfinite(scale)) return 1.0;
    return std::clamp(scale, kMinScale, kMaxScale);
}

double clampCoordinate(double v) {
    if (!std::isfinite(v)) return 0.0;
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// Example: centre (100, 50), scale 2, width 400, height 300; pixel (110, 50) gives (10*2 + 200, 0
// + 150) = (220, 150). width / 2 is integer division, so an odd width of 401 also adds 200.
platform::Point imageToScreen(const Viewport& v, double pixelX, double pixelY) {
    return {toInt((pixelX - v.centre.x) * v.scale + v.width / 2),
            toInt((pixelY - v.centre.y) * v.scale + v.height / 2)};
}

std::optional<platform::Point> positionToScreen(const ChartTransform& t, const Viewport& v,
                                                const LatLon& p) {
    const double x = t.positionToPixelX(p.latitude, p.longitude);
    const double y = t.positionToPixelY(p.latitude, p.longitude);
    // Both coordinates must be finite, or the mark is treated as unplottable rather than drawn at
    // a clamped edge.
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return imageToScreen(v, x, y);
}

platform::Rgb labelColour(int index) {
    static constexpr platform::Rgb kTable[] = {
        {0, 0, 0},   {100, 100, 0}, {255, 0, 0},   {255, 127, 0},   {255, 255, 0},
        {0, 255, 0}, {0, 0, 255},   {255, 0, 255}, {200, 200, 200}, {255, 255, 255}};
    // Any index outside the table's ten entries falls back to entry 0.
    if (index < 0 || index >= static_cast<int>(std::size(kTable))) return kTable[0];
    return kTable[index];
}

LabelStyle labelStyle(const core::Settings& s) {
    LabelStyle style;
    style.points = std::clamp(static_cast<int>(s.LabelSize), kMinLabelPoints, kMaxLabelPoints);
    style.colour = labelColour(s.LabelColour);
    // background stays unset unless labels are opaque, so transparent labels carry no background
    // colour.
    if (s.LabelOpaque) style.background = labelColour(s.LabelBackground);
    return style;
}

void drawChartImage(platform::Canvas& canvas, const platform::Image& image, const Viewport& v) {
    canvas.fillRect({0, 0, canvas.width(), canvas.height()}, kChartBackground);
    if (image.empty()) return;
    // The image pixels the client area shows, whole pixels, within the image.
    const double left = v.centre.x - (v.width / 2) / v.scale;
    const double top = v.centre.y - (v.height / 2) / v.scale;
    // floor and ceil widen the span to whole pixels, so partly visible edge pixels are still
    // drawn, and the span is cut to the image bounds.
    const double x0 = std::max(0.0, std::floor(left));
    const double y0 = std::max(0.0, std::floor(top));
    const double x1 = std::min<double>(image.width, std::ceil(left + v.width / v.scale));
    const double y1 = std::min<double>(image.height, std::ceil(top + v.height / v.scale));
    // The view lies wholly off the image, so only the background is shown.
    if (x1 <= x0 || y1 <= y0) return;
    // Stretched to exactly where the same pixels' positions are plotted.
    const platform::Point a = imageToScreen(v, x0, y0);
    const platform::Point b = imageToScreen(v, x1, y1);
    const platform::PixelRect source{static_cast<int>(x0), static_cast<int>(y0),
                                     static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    canvas.image({a.x, a.y, b.x - a.x, b.y - a.y}, image, source);
}

void drawMarks(platform::Canvas& canvas, const ChartTransform& t, const Viewport& v,
               const std::vector<ChartMark>& marks, const LabelStyle& style) {
    canvas.setFont({platform::FontFace::Sans, style.points});
    for (const ChartMark& m : marks) {
        const auto p = positionToScreen(t, v, m.at);
        // An unplottable mark is skipped whole, its label included.
        if (!p) continue;
        switch (m.kind) {
            case MarkKind::Triangle:
                drawTriangle(canvas, *p, m.distress);
                break;
            case MarkKind::Circle:
                drawCircle(canvas, *p);
                break;
            case MarkKind::Area: {
                // An area with no extent in latitude or longitude is skipped together with its
                // label; continue leaves the switch and moves on to the next mark.
                if (m.at.latitude == m.farCorner.latitude ||
                    m.at.longitude == m.farCorner.longitude)
                    continue;
                // The four corners are taken in order round the rectangle: the reference corner,
                // then the far longitude, then the far corner, then the far latitude. The outline
                // is red, 2 wide and unfilled.
                const auto b = positionToScreen(t, v, {m.at.latitude, m.farCorner.longitude});
                const auto c = positionToScreen(t, v, m.farCorner);
                const auto d = positionToScreen(t, v, {m.farCorner.latitude, m.at.longitude});
                if (!b || !c || !d) continue;
                canvas.polygon({*p, *b, *c, *d}, platform::colours::kRed, 2, std::nullopt);
                break;
            }
        }
        // The label is drawn after the symbol, 3 pixels right of and below the reference point, so
        // it lies over the symbol.
        if (!m.label.empty())
            canvas.text({p->x + kLabelOffset, p->y + kLabelOffset}, m.label, style.colour,
                        style.background);
    }
}

std::optional<std::size_t> nearestMark(const std::vector<ChartMark>& marks, MarkSource source,
                                       const ChartTransform& t, const Viewport& v,
                                       platform::Point click, double limit) {
    std::optional<std::size_t> best;
    // Starting at limit with a strict < means a mark exactly limit pixels away is not chosen. On
    // equal distances the earlier index wins.
    double bestDistance = limit;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].source != source) continue;
        const auto p = positionToScreen(t, v, marks[i].at);
        if (!p) continue;
        const double d =
            std::hypot(static_cast<double>(p->x - click.x), static_cast<double>(p->y - click.y));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace selvane::chart
