#pragma once
// What the views draw on: a surface of whole pixels, y growing downward, with
// the few primitives the signal, spectrum, message and chart displays need.
// The desktop window paints through a Qt implementation; tests draw on the
// recording canvas of the fakes and compare primitives and coordinates
// exactly. Texts are program text: Windows-1252 bytes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace selvane::platform {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

namespace colours {
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kYellow{255, 255, 0};
}  // namespace colours

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A monospace face for tables of text (the message view) and a proportional
// one for labels; sizes in points.
enum class FontFace { Monospace, Sans };
struct Font {
    FontFace face = FontFace::Sans;
    int points = 10;
    friend bool operator==(const Font&, const Font&) = default;
};

struct TextExtent {
    int width = 0;
    int height = 0;
    friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

// An RGB raster, rows top to bottom, three bytes a pixel (red, green, blue).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Image() = default;
    Image(int w, int h, Rgb fill = {})
        : width(w), height(h), rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
            rgb[i] = fill.r;
            rgb[i + 1] = fill.g;
            rgb[i + 2] = fill.b;
        }
    }
    bool empty() const { return width <= 0 || height <= 0; }
    Rgb pixel(int x, int y) const {
        const std::size_t i = offset(x, y);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    void setPixel(int x, int y, Rgb c) {
        const std::size_t i = offset(x, y);
        rgb[i] = c.r;
        rgb[i + 1] = c.g;
        rgb[i + 2] = c.b;
    }

  private:
    std::size_t offset(int x, int y) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)) *
               3;
    }
};

class Canvas {
  public:
    virtual ~Canvas() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;

    virtual void fillRect(const PixelRect& r, Rgb colour) = 0;
    // A straight line including both end points.
    virtual void line(Point a, Point b, Rgb colour, int penWidth = 1) = 0;
    // Open polyline through the points in order.
    virtual void polyline(const std::vector<Point>& points, Rgb colour, int penWidth = 1) = 0;
    // Closed outline, filled inside when a fill colour is given.
    virtual void polygon(const std::vector<Point>& points, Rgb outline, int penWidth,
                         std::optional<Rgb> fill) = 0;
    // Ellipse inscribed in the rectangle.
    virtual void ellipse(const PixelRect& bounds, Rgb outline, int penWidth,
                         std::optional<Rgb> fill) = 0;

    virtual void setFont(const Font& font) = 0;
    // Size of the text in the current font: advance width and line height.
    virtual TextExtent textExtent(std::string_view text) = 0;
    // Text with its top-left corner at `topLeft`; the background of its
    // extent is filled first when one is given.
    virtual void text(Point topLeft, std::string_view text, Rgb colour,
                      std::optional<Rgb> background = std::nullopt) = 0;

    // The part `source` of the image stretched onto `target`.
    virtual void image(const PixelRect& target, const Image& image, const PixelRect& source) = 0;
};

}  // namespace selvane::platform
