#pragma once
// The drawing canvas on a QPainter: the thin layer between the views, which
// draw without Qt, and the window (or an image in memory).
#include <QFont>
#include <QImage>
#include <QPainter>

#include "platform/canvas.h"

namespace selvane::gui {

// The Qt font for a canvas font. The monospace face is hinted fully, so
// that every character advances by the same whole number of pixels and a
// column of text lands on a pixel that is a multiple of the character width.
QFont qtFont(const platform::Font& font);

class QtCanvas final : public platform::Canvas {
  public:
    QtCanvas(QPainter& painter, int width, int height);

    int width() const override { return width_; }
    int height() const override { return height_; }
    void fillRect(const platform::PixelRect& r, platform::Rgb colour) override;
    void line(platform::Point a, platform::Point b, platform::Rgb colour, int penWidth) override;
    void polyline(const std::vector<platform::Point>& points, platform::Rgb colour,
                  int penWidth) override;
    void polygon(const std::vector<platform::Point>& points, platform::Rgb outline, int penWidth,
                 std::optional<platform::Rgb> fill) override;
    void ellipse(const platform::PixelRect& bounds, platform::Rgb outline, int penWidth,
                 std::optional<platform::Rgb> fill) override;
    void setFont(const platform::Font& font) override;
    platform::TextExtent textExtent(std::string_view text) override;
    void text(platform::Point topLeft, std::string_view text, platform::Rgb colour,
              std::optional<platform::Rgb> background) override;
    void image(const platform::PixelRect& target, const platform::Image& image,
               const platform::PixelRect& source) override;

  private:
    void pen(platform::Rgb colour, int width);

    QPainter& painter_;
    int width_;
    int height_;
};

// An RGB copy of a QImage, for writing it out.
platform::Image toImage(const QImage& image);

}  // namespace selvane::gui
