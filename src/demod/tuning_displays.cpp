#include "demod/tuning_displays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace selvane::demod {

namespace {

using platform::Canvas;
using platform::Point;
using platform::PixelRect;
using platform::Rgb;
namespace colours = platform::colours;

constexpr double kLowestSubcarrier = 200.0;
constexpr double kHighestSubcarrier = 6000.0;
constexpr double kToneOffset = 100.0;  // MF/HF tones 85 Hz off, lines at 100
constexpr double kReferenceScale = 20.0;
constexpr double kThresholdScale = 0.25;
constexpr double kPhaseScale = 10.0;
// Far enough off the canvas to draw nothing, near enough for an int.
constexpr double kOffCanvas = 100000.0;
constexpr Rgb kReferenceGrey{128, 128, 128};
constexpr Rgb kPhaseColour{0, 0, 200};
constexpr Rgb kPhaseDiffColour{150, 0, 150};
constexpr platform::Font kLabelFont{platform::FontFace::Sans, 9};

constexpr const char* kVhfText = "DSC VHF channel 70 (156.525 MHz)";
constexpr Point kVhfTextAt{10, 320};
constexpr const char* kHfText =
    "DSC assigned freqs MF 2187.5 kHz HF 4207.5, 6312, 8414.5, 12577, 16804.5kHz";
constexpr Point kHfTextAt{10, 10};

// A double that is about to become a pixel coordinate: truncated toward
// zero, not-a-number as 0, and kept where an int holds it.
int pixel(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -kOffCanvas, kOffCanvas));
}

std::string format(const char* fmt, double v) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

std::string formatInt(const char* fmt, long v) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, v);
    return text;
}

// A label whose middle sits on y.
void labelCentredOn(Canvas& canvas, int x, int y, const std::string& text, Rgb colour) {
    const int h = canvas.textExtent(text).height;
    canvas.text({x, y - h / 2}, text, colour);
}

void axis(Canvas& canvas, int y) {
    canvas.line({0, y}, {kSignalWidth, y}, colours::kBlack);
    for (int x = 0; x < kSignalWidth; x += kTickSpacing)
        canvas.line({x, y}, {x, y + kTickLength}, colours::kBlack);
}

// `count` points of a ring of `length` entries from `start` on, wrapping at
// its length, one pixel apart: y = axis + f(entry).
template <class Entry, class Y>
std::vector<Point> ringTrace(const Entry* ring, int length, int start, int count, Y y) {
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(count));
    if (ring == nullptr || length <= 0) return points;
    int i = ((start % length) + length) % length;
    for (int x = 0; x < count; ++x) {
        points.push_back({x, y(ring[i])});
        if (++i == length) i = 0;
    }
    return points;
}

std::vector<Point> softTrace(const core::SoftBitRing& ring) {
    std::vector<Point> points;
    for (int i = 0; i < kSoftPoints; ++i) {
        const double v = ring.fromOldest(core::kSoftRingSize - kSoftPoints + i);
        points.push_back({i * kSoftSpacing, kSoftAxisY + pixel(v)});
    }
    return points;
}

int rawY(int raw) {
    return kRawAxisY + raw / 2;
}

}  // namespace

double displaySubcarrier(double subcarrier) {
    if (!(subcarrier == subcarrier)) return kLowestSubcarrier;
    return std::clamp(subcarrier, kLowestSubcarrier, kHighestSubcarrier);
}

int waterfallRowsAbove(double hz, const SpectrumRange& range) {
    const SpectrumSpan s = spectrumSpan(effectiveRange(range.min, range.max));
    return pixel((hz - s.bottom()) * kWaterfallRows / s.span);
}

int markerY(double subcarrier, const SpectrumRange& range) {
    return kMarkerBase - waterfallRowsAbove(displaySubcarrier(subcarrier), range);
}

std::optional<double> spectrumClick(int x, int y, const SpectrumRange& range) {
    if (!(x > 0 && x < kWaterfallColumns && y > kWaterfallTop &&
          y <= kWaterfallTop + kWaterfallRows - 1))
        return std::nullopt;
    const SpectrumSpan s = spectrumSpan(effectiveRange(range.min, range.max));
    return s.top() - s.span * (y - kWaterfallTop) / kWaterfallRows;
}

int hfReferenceLevel(double subcarrier, double offsetHz) {
    const double f0 = displaySubcarrier(subcarrier);
    return pixel(kReferenceScale *
                 (kSpectrumSampleRate / (f0 + offsetHz) - kSpectrumSampleRate / f0));
}

void drawSpectrumView(Canvas& canvas, Waterfall& waterfall, const SpectrumViewInputs& in) {
    waterfall.prepareForDrawing();
    const platform::Image& image = waterfall.image();
    // The newest column at the right: columns x..511 first, then 0..x-1.
    const int x = waterfall.nextColumn();
    const int older = kWaterfallColumns - x;
    canvas.image(PixelRect{0, kWaterfallTop, older, kWaterfallRows}, image,
                 PixelRect{x, 0, older, kSpectrumPoints});
    if (x > 0)
        canvas.image(PixelRect{older, kWaterfallTop, x, kWaterfallRows}, image,
                     PixelRect{0, 0, x, kSpectrumPoints});

    const int u0 = waterfallRowsAbove(displaySubcarrier(in.subcarrier), in.range);
    const bool markerShown = u0 >= 0 && u0 <= kWaterfallRows;
    if (markerShown)
        canvas.line({0, kMarkerBase - u0}, {kWaterfallColumns - 1, kMarkerBase - u0},
                    colours::kRed);

    if (in.showTrace && in.tuningLog != nullptr) {
        std::vector<Point> trace;
        trace.reserve(kTracePoints);
        for (int i = 0; i < kTracePoints; ++i) {
            const int offset = static_cast<int>(std::floor(kTraceValueStep * i));
            const auto at = static_cast<std::size_t>((in.ringWriteIndex + offset) %
                                                     core::kSoftRingSize);
            trace.push_back(
                {kTraceX + i, kMarkerBase - waterfallRowsAbove((*in.tuningLog)[at], in.range)});
        }
        canvas.polyline(trace, kTraceColour);
    }

    const SpectrumSpan span = spectrumSpan(effectiveRange(in.range.min, in.range.max));
    canvas.setFont(kLabelFont);
    canvas.text({kSpectrumLabelX, kTopLabelY}, formatInt("%ld Hz", std::lround(span.top())),
                colours::kBlack);
    if (markerShown)
        canvas.text({kSpectrumLabelX, kBottomLabelY - u0},
                    format("%4.0lf Hz", displaySubcarrier(in.subcarrier)), colours::kBlack);
    canvas.text({kSpectrumLabelX, kBottomLabelY},
                formatInt("%ld Hz", std::lround(span.bottom())), colours::kBlack);
}

void drawSignalView(Canvas& canvas, const SignalViewInputs& in) {
    const bool vhf = in.mode == core::Mode::Vhf;
    const bool dgps = in.mode == core::Mode::Dgps;
    const bool run100 = in.dgpsBaud == 0 || in.dgpsBaud == 2;
    const bool run200 = in.dgpsBaud == 1 || in.dgpsBaud == 2;

    axis(canvas, kRawAxisY);
    axis(canvas, kSoftAxisY);
    if (vhf) {
        axis(canvas, kPhaseAxisY);
        axis(canvas, kPhaseDiffAxisY);
    }

    // Raw audio, from the oldest sample of the ring on.
    const DemodState* st = in.state;
    if (st != nullptr && (!dgps || run100)) {
        canvas.polyline(ringTrace(st->raw.data(), in.rawRingLength, st->sampleIndex,
                                  kSignalPoints, rawY),
                        dgps ? colours::kRed : colours::kBlack);
    }
    if (dgps && run200 && in.raw200 != nullptr) {
        canvas.polyline(
            ringTrace(in.raw200, in.raw200Length, in.index200, kSignalPoints, rawY),
            colours::kGreen);
    }

    canvas.setFont(kLabelFont);
    if (vhf && st != nullptr) {
        canvas.text(kVhfTextAt, kVhfText, colours::kBlack);
        canvas.polyline(ringTrace(st->phase.data(), in.rawRingLength, st->sampleIndex,
                                  kSignalPoints,
                                  [](double t) { return kPhaseAxisY - pixel(-kPhaseScale * t); }),
                        kPhaseColour);
        canvas.polyline(
            ringTrace(st->phaseDiff.data(), in.rawRingLength, st->sampleIndex, kSignalPoints,
                      [](double d) { return kPhaseDiffAxisY + pixel(kPhaseScale * d); }),
            kPhaseDiffColour);
    }

    // The soft values just handed to the decoders.
    if (in.ring != nullptr && (!dgps || run100))
        canvas.polyline(softTrace(*in.ring), dgps ? colours::kRed : colours::kBlack);
    if (dgps && run200 && in.ring200 != nullptr)
        canvas.polyline(softTrace(*in.ring200), colours::kGreen);

    if (in.mode == core::Mode::Hf) {
        const double f0 = displaySubcarrier(in.subcarrier);
        canvas.text(kHfTextAt, kHfText, colours::kBlack);
        const int below = kSoftAxisY + hfReferenceLevel(f0, -kToneOffset);
        const int above = kSoftAxisY + hfReferenceLevel(f0, kToneOffset);
        for (int y : {kSoftAxisY, below, above})
            canvas.line({0, y}, {kSignalWidth, y}, kReferenceGrey);
        labelCentredOn(canvas, 0, kSoftAxisY, format("%4.0lf", f0), colours::kBlack);
        if (!in.altModem) {
            labelCentredOn(canvas, 0, below, format("%4.0lf", f0 - kToneOffset), colours::kBlack);
            labelCentredOn(canvas, 0, above, format("%4.0lf", f0 + kToneOffset), colours::kBlack);
        } else if (in.autoTune) {
            const int y = kSoftAxisY + pixel(std::floor(kThresholdScale * in.dscThreshold));
            canvas.line({0, y}, {kSignalWidth, y}, kThresholdColour);
        }
    }
}

}  // namespace selvane::demod
