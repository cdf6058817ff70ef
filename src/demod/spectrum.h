#pragma once
// The tuning spectrum: the audio is mixed down by an oscillator at the centre
// of the display range, decimated by D (the complex rate 48000 / D is about
// the width of the range), and every 128 decimated samples a 128-point FFT
// gives one grey column of the 512-column waterfall.
//
//   column row r (0 = top) = bin (r + 64) mod 128
//   frequency of row r     = centre + (64 - r) x (48000 / D) / 128
//
// The analyser is a pure kernel: samples and the display range in, finished
// columns out. Its fast form sums each decimation segment in 16-bit integers
// against tables of cos(k step) and sin(k step), eight products to an
// instruction, and turns the sums by the segment's place in the column; the
// straightforward per-sample form stays beside it as its oracle.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/decoder_rings.h"
#include "core/settings.h"
#include "platform/canvas.h"
#include "platform/ui.h"

namespace selvane::demod {

inline constexpr int kSpectrumPoints = 128;
inline constexpr int kSpectrumOrder = 7;  // 2^7 = 128
inline constexpr int kWaterfallColumns = 512;
inline constexpr double kSpectrumSampleRate = 48000.0;

// The display range of the settings as the analyser uses it: a range that is
// empty or upside down (only a hand-edited store can hold one) is read as the
// range dialog would store it, 100 Hz wide above its minimum.
struct SpectrumRange {
    int min = 0;
    int max = 2000;
    friend bool operator==(const SpectrumRange&, const SpectrumRange&) = default;
};
SpectrumRange effectiveRange(int spectrumMin, int spectrumMax);

// What the range dialog stores for the two numbers entered: the top is
// moved 100 Hz above the bottom when it is not above it.
SpectrumRange storedRange(int min, int max);

// The decimation factor 48000 / (max - min), at least 1.
int decimation(const SpectrumRange& range);
// What the waterfall really spans: the oscillator frequency and the complex
// rate after decimation. The top of row 0 is centre + span / 2.
struct SpectrumSpan {
    double centre = 0.0;
    double span = 0.0;
    double top() const { return centre + span / 2.0; }
    double bottom() const { return centre - span / 2.0; }
};
SpectrumSpan spectrumSpan(const SpectrumRange& range);

// cos(2 pi i / 128) and -sin(2 pi i / 128), i = 0 .. 128.
struct SpectrumTwiddles {
    std::array<double, kSpectrumPoints + 1> cos{};
    std::array<double, kSpectrumPoints + 1> negSin{};
    SpectrumTwiddles();
};
const SpectrumTwiddles& spectrumTwiddles();

// In-place radix-2 decimation-in-frequency FFT of the complex sequence B + iA
// (A the imaginary, B the real parts) of n = 2^order points, bit-reversed
// back into order and, with scale, divided by count.
void Fft128(std::array<double, kSpectrumPoints>& a, std::array<double, kSpectrumPoints>& b,
            int order, int n, int count, bool scale);

// Grey levels 0..255 of one column, top row first.
using WaterfallColumn = std::array<std::uint8_t, kSpectrumPoints>;

class SpectrumColumnSink {
  public:
    virtual ~SpectrumColumnSink() = default;
    virtual void column(const WaterfallColumn& levels) = 0;
};

class SpectrumAnalyser {
  public:
    // Samples x (byte - 128, or the filtered sample the modem sees), in order.
    void process(const int* x, std::size_t count, const SpectrumRange& range,
                 SpectrumColumnSink& sink);
    // The same from the audio bytes themselves (x = byte - 128).
    void processBytes(const std::uint8_t* bytes, std::size_t count, const SpectrumRange& range,
                      SpectrumColumnSink& sink);
    // The same one sample at a time, as the plain formulas say it.
    void processReference(int x, const SpectrumRange& range, SpectrumColumnSink& sink);

    double phase() const { return psi_; }
    int output() const { return u_; }
    int accumulated() const { return w_; }

  private:
    template <class Sample>
    void run(const Sample* x, std::size_t count, const SpectrumRange& range,
             SpectrumColumnSink& sink);
    void configure(const SpectrumRange& range);
    // Adds n samples (n <= what the segment holds) from position w_ of the
    // current output to its lanes; largest: their largest magnitude.
    void accumulate(const std::int16_t* x, int n, int largest);
    void accumulateInParts(const std::int16_t* x, int n, int largest);
    // count whole outputs from u_ on, each D samples from the start of its
    // segment (their lanes are empty and cannot overflow).
    void wholeOutputs(const std::int16_t* x, int count);
    // The same for samples that do not fit in 16 bits, one at a time.
    void accumulateWide(const int* x, int n);
    // The lanes of outputs 0 .. last (and up to three beyond, whose lanes
    // are empty or complete) summed, turned and added to the frame.
    void flushLanes(int last);
    void makeTurns();
    // One sample past the end of the table (a range narrowed in the middle
    // of an output leaves w beyond the new D): added by its own phase.
    void accumulateBeyondTable(int x);
    // The output is complete: the next one starts, and after 128 a column.
    // The plain form transforms as the formulas say; the fast form reads
    // the bins through the bit-reversal table instead of reordering them.
    void finishOutput(SpectrumColumnSink& sink, bool plain);

    // The plain form: the oscillator phase, and the 128 outputs of the
    // column being built.
    double psi_ = 0.0;
    std::array<double, kSpectrumPoints> c_{};
    std::array<double, kSpectrumPoints> s_{};
    int u_ = 0;
    int w_ = 0;

    // The fast form works in the column's own frame: a sample at position k
    // of output u is mixed with exp(i (u D + k) step), not with the running
    // oscillator. The two differ by one rotation for the whole column,
    // which leaves every magnitude of the transform as it is; only a range
    // changed within a column needs the offset delta_ between the frames
    // before and after the change.
    bool configured_ = false;
    SpectrumRange range_;
    int d_ = 1;
    double step_ = 0.0;
    double delta_ = 0.0;
    // cos(k step) and sin(k step) for k = 0 .. D - 1 as 16-bit fractions
    // (1.0 = 2^14), padded by zeros to whole groups of eight.
    std::vector<std::int16_t> segCos_;
    std::vector<std::int16_t> segSin_;
    // exp(i (u D step + delta)) / 2^14 for u = 0 .. 127, as (cos, sin).
    alignas(16) std::array<float, kSpectrumPoints> turnCos_{};
    alignas(16) std::array<float, kSpectrumPoints> turnSin_{};
    // The outputs of the column in its own frame (real, imaginary), and
    // the four 32-bit partial sums of each that are not added in yet, with
    // the bound on their size so far: the sum of the largest magnitude
    // over the groups of eight added to the current output.
    alignas(16) std::array<float, kSpectrumPoints> frameC_{};
    alignas(16) std::array<float, kSpectrumPoints> frameS_{};
    alignas(16) std::array<std::array<std::int32_t, 4>, kSpectrumPoints> lanesC_{};
    alignas(16) std::array<std::array<std::int32_t, 4>, kSpectrumPoints> lanesS_{};
    int laneLoad_ = 0;
};

// The 512 x 128 grey image the columns are drawn into, the column to draw
// next, and whether the image is still valid (it is cleared to black before
// it is next shown when not). A column is kept as it comes, 128 bytes in a
// row, and goes into the image only when the image is asked for: writing it
// down the image at once would touch 128 lines of memory for every column,
// a cost the decoding would pay between two paints.
class Waterfall final : public SpectrumColumnSink {
  public:
    Waterfall() : image_(kWaterfallColumns, kSpectrumPoints) {}
    void column(const WaterfallColumn& levels) override;
    // The tuning or the range changed: the image is cleared when next shown.
    void invalidate() { valid_ = false; }
    // Clears the image to black if it is not valid, and marks it valid.
    void prepareForDrawing();

    // The image with every column received so far.
    const platform::Image& image() const;
    int nextColumn() const { return x_; }
    bool valid() const { return valid_; }
    std::uint64_t columnsDrawn() const { return columns_; }

  private:
    std::array<WaterfallColumn, kWaterfallColumns> kept_{};
    mutable platform::Image image_;
    mutable int unshown_ = 0;  // the latest columns not yet in the image
    int x_ = 0;
    bool valid_ = false;
    std::uint64_t columns_ = 0;
};

// What the demodulators hand the spectrum view: the analyser over their
// samples with the range of the settings (read once per run of samples),
// its columns drawn into the waterfall, and a redraw asked for whenever one
// was added.
class SpectrumDisplay final : public core::DecoderPort {
  public:
    SpectrumDisplay(const core::Settings& settings, platform::UserInterface& ui)
        : settings_(settings), ui_(ui) {}
    void spectrumSamples(const int* x, std::size_t count) override;
    void spectrumBytes(const std::uint8_t* bytes, std::size_t count) override;

    const SpectrumAnalyser& analyser() const { return analyser_; }
    Waterfall& waterfall() { return waterfall_; }
    const Waterfall& waterfall() const { return waterfall_; }

  private:
    const core::Settings& settings_;
    platform::UserInterface& ui_;
    SpectrumAnalyser analyser_;
    Waterfall waterfall_;
};

}  // namespace selvane::demod
