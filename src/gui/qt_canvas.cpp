#include "gui/qt_canvas.h"

#include <QPolygon>

#include "gui/qt_user_interface.h"

namespace selvane::gui {

namespace {

QColor qtColour(platform::Rgb c) {
    return QColor(c.r, c.g, c.b);
}

QRect qtRect(const platform::PixelRect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

QPolygon qtPolygon(const std::vector<platform::Point>& points) {
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const platform::Point& p : points) polygon << QPoint(p.x, p.y);
    return polygon;
}

}  // namespace

QFont qtFont(const platform::Font& font) {
    QFont f;
    if (font.face == platform::FontFace::Monospace) {
        f.setFamily(QStringLiteral("Liberation Mono"));
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
    } else {
        f.setFamily(QStringLiteral("Liberation Sans"));
        f.setStyleHint(QFont::SansSerif);
    }
    f.setPointSize(font.points);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QtCanvas::QtCanvas(QPainter& painter, int width, int height)
    : painter_(painter), width_(width), height_(height) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void QtCanvas::pen(platform::Rgb colour, int width) {
    QPen p(qtColour(colour));
    p.setWidth(width);
    p.setCapStyle(Qt::SquareCap);
    painter_.setPen(p);
}

void QtCanvas::fillRect(const platform::PixelRect& r, platform::Rgb colour) {
    painter_.fillRect(qtRect(r), qtColour(colour));
}

void QtCanvas::line(platform::Point a, platform::Point b, platform::Rgb colour, int penWidth) {
    pen(colour, penWidth);
    painter_.drawLine(a.x, a.y, b.x, b.y);
}

void QtCanvas::polyline(const std::vector<platform::Point>& points, platform::Rgb colour,
                        int penWidth) {
    pen(colour, penWidth);
    painter_.drawPolyline(qtPolygon(points));
}

void QtCanvas::polygon(const std::vector<platform::Point>& points, platform::Rgb outline,
                       int penWidth, std::optional<platform::Rgb> fill) {
    pen(outline, penWidth);
    painter_.setBrush(fill ? QBrush(qtColour(*fill)) : QBrush(Qt::NoBrush));
    painter_.drawPolygon(qtPolygon(points));
    painter_.setBrush(Qt::NoBrush);
}

void QtCanvas::ellipse(const platform::PixelRect& bounds, platform::Rgb outline, int penWidth,
                       std::optional<platform::Rgb> fill) {
    pen(outline, penWidth);
    painter_.setBrush(fill ? QBrush(qtColour(*fill)) : QBrush(Qt::NoBrush));
    painter_.drawEllipse(qtRect(bounds));
    painter_.setBrush(Qt::NoBrush);
}

void QtCanvas::setFont(const platform::Font& font) {
    painter_.setFont(qtFont(font));
}

platform::TextExtent QtCanvas::textExtent(std::string_view text) {
    const QFontMetrics m = painter_.fontMetrics();
    return {m.horizontalAdvance(fromProgramText(std::string(text))), m.height()};
}

void QtCanvas::text(platform::Point topLeft, std::string_view text, platform::Rgb colour,
                    std::optional<platform::Rgb> background) {
    const QString s = fromProgramText(std::string(text));
    const QFontMetrics m = painter_.fontMetrics();
    if (background)
        painter_.fillRect(QRect(topLeft.x, topLeft.y, m.horizontalAdvance(s), m.height()),
                          qtColour(*background));
    painter_.setPen(qtColour(colour));
    painter_.drawText(topLeft.x, topLeft.y + m.ascent(), s);
}

void QtCanvas::image(const platform::PixelRect& target, const platform::Image& image,
                     const platform::PixelRect& source) {
    if (image.empty()) return;
    const QImage view(image.rgb.data(), image.width, image.height, image.width * 3,
                      QImage::Format_RGB888);
    painter_.drawImage(qtRect(target), view, qtRect(source));
}

platform::Image toImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    platform::Image out(rgb.width(), rgb.height());
    const auto rowBytes = static_cast<std::size_t>(rgb.width()) * 3;
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), rowBytes,
                    out.rgb.begin() + static_cast<std::ptrdiff_t>(rowBytes) * y);
    return out;
}

}  // namespace selvane::gui
