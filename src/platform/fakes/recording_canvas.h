#pragma once
// A canvas that keeps every primitive drawn on it, in order, so that tests
// can compare what a view drew, and where, exactly. Texts measure as a fixed
// advance per character and a fixed line height.
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace selvane::platform {

class RecordingCanvas final : public Canvas {
  public:
    enum class Kind { FillRect, Line, Polyline, Polygon, Ellipse, Text, Image };

    struct Op {
        Kind kind = Kind::FillRect;
        Rgb colour;                      // fill of FillRect, pen otherwise
        std::optional<Rgb> fill;         // Polygon and Ellipse fill; Text background
        int penWidth = 1;
        std::vector<Point> points;       // Line (two), Polyline, Polygon, Text (top-left)
        PixelRect rect;                       // FillRect, Ellipse bounds, Image target
        PixelRect source;                     // Image source
        std::string text;                // Text
        Font font;                       // Text
        int imageWidth = 0, imageHeight = 0;  // Image
    };

    RecordingCanvas(int width, int height) : width_(width), height_(height) {}

    int width() const override { return width_; }
    int height() const override { return height_; }

    void fillRect(const PixelRect& r, Rgb colour) override {
        Op op = make(Kind::FillRect, colour);
        op.rect = r;
        ops.push_back(op);
    }
    void line(Point a, Point b, Rgb colour, int penWidth) override {
        Op op = make(Kind::Line, colour);
        op.points = {a, b};
        op.penWidth = penWidth;
        ops.push_back(op);
    }
    void polyline(const std::vector<Point>& points, Rgb colour, int penWidth) override {
        Op op = make(Kind::Polyline, colour);
        op.points = points;
        op.penWidth = penWidth;
        ops.push_back(op);
    }
    void polygon(const std::vector<Point>& points, Rgb outline, int penWidth,
                 std::optional<Rgb> fill) override {
        Op op = make(Kind::Polygon, outline);
        op.fill = fill;
        op.penWidth = penWidth;
        op.points = points;
        ops.push_back(op);
    }
    void ellipse(const PixelRect& bounds, Rgb outline, int penWidth, std::optional<Rgb> fill) override {
        Op op = make(Kind::Ellipse, outline);
        op.fill = fill;
        op.penWidth = penWidth;
        op.rect = bounds;
        ops.push_back(op);
    }
    void setFont(const Font& font) override { font_ = font; }
    TextExtent textExtent(std::string_view text) override {
        return {static_cast<int>(text.size()) * charWidth, lineHeight};
    }
    void text(Point topLeft, std::string_view text, Rgb colour,
              std::optional<Rgb> background) override {
        Op op = make(Kind::Text, colour);
        op.fill = background;
        op.points = {topLeft};
        op.text = std::string(text);
        op.font = font_;
        ops.push_back(op);
    }
    void image(const PixelRect& target, const Image& image, const PixelRect& source) override {
        Op op = make(Kind::Image, {});
        op.rect = target;
        op.source = source;
        op.imageWidth = image.width;
        op.imageHeight = image.height;
        ops.push_back(op);
    }

    // The primitives of one kind, in the order drawn.
    std::vector<Op> of(Kind kind) const {
        std::vector<Op> out;
        for (const Op& op : ops)
            if (op.kind == kind) out.push_back(op);
        return out;
    }
    // The first text drawn that equals `s`; nullptr when there is none.
    const Op* findText(std::string_view s) const {
        for (const Op& op : ops)
            if (op.kind == Kind::Text && op.text == s) return &op;
        return nullptr;
    }

    std::vector<Op> ops;
    int charWidth = 8;
    int lineHeight = 16;

  private:
    static Op make(Kind kind, Rgb colour) {
        Op op;
        op.kind = kind;
        op.colour = colour;
        return op;
    }

    int width_;
    int height_;
    Font font_;
};

}  // namespace selvane::platform
