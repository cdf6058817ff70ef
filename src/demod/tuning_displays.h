#pragma once
// The operator's tuning aids, drawn on a canvas at fixed coordinates: the
// spectrum view (the waterfall with the tuning marker, the auto-tune trace and
// the frequency labels, and the click that tunes) and the demodulator view
// (the raw audio, the VHF phase and phase difference, the soft values handed
// to the decoders, with their reference lines).
//
// Spectrum view, y downward:
//   15        "2000 Hz"   top of the waterfall (label at x 515)
//   20..275   waterfall, 128 rows stretched to 256, newest column at x 511
//   276 - u0  red tuning marker, u0 = (Subcarrier - bottom) x 256 / span
//   271       "0 Hz"      bottom of the waterfall
//
// Demodulator view, on 800 pixels:
//   100  axis of the raw audio            (y = 100 + raw / 2)
//   150  VHF phase                        (y = 150 + trunc(10 theta))
//   200  VHF phase difference             (y = 200 + trunc(10 d))
//   250  axis of the soft values          (y = 250 + trunc(value), x = 10 i)
#include <array>
#include <optional>

#include "core/decoder_rings.h"
#include "core/document.h"
#include "demod/demod_state.h"
#include "demod/spectrum.h"
#include "platform/canvas.h"

namespace selvane::demod {

inline constexpr int kWaterfallTop = 20;      // first view row of the waterfall
inline constexpr int kWaterfallRows = 256;    // view rows: 128 image rows, doubled
inline constexpr int kMarkerBase = 276;       // y of u0 = 0
inline constexpr int kSpectrumLabelX = 515;
inline constexpr int kTopLabelY = 15;
inline constexpr int kBottomLabelY = 271;
inline constexpr int kTraceX = 200;           // auto-tune trace, 312 points from here
inline constexpr int kTracePoints = 312;
inline constexpr double kTraceValueStep = 12.8;  // 4000 values over 312 points

inline constexpr int kSignalWidth = 800;
inline constexpr int kSignalPoints = 800;
inline constexpr int kRawAxisY = 100;
inline constexpr int kPhaseAxisY = 150;
inline constexpr int kPhaseDiffAxisY = 200;
inline constexpr int kSoftAxisY = 250;
inline constexpr int kTickSpacing = 40;
inline constexpr int kTickLength = 5;
inline constexpr int kSoftPoints = 80;
inline constexpr int kSoftSpacing = 10;

inline constexpr platform::Rgb kTraceColour{255, 255, 0};
inline constexpr platform::Rgb kThresholdColour{200, 200, 0};

// The subcarrier as the displays use it: AFC or a hand-edited store may put
// Subcarrier anywhere, the displays keep it inside the audio band.
double displaySubcarrier(double subcarrier);

// Rows above the bottom of the waterfall for a frequency, through the span the
// FFT really covers (48000 / D Hz); may lie outside 0..256.
int waterfallRowsAbove(double hz, const SpectrumRange& range);
// y of the red tuning marker: 276 - u0.
int markerY(double subcarrier, const SpectrumRange& range);
// The subcarrier a left click at view (x, y) tunes to, or nothing when the
// click is outside the waterfall (0 < x < 512, 20 < y <= 275).
std::optional<double> spectrumClick(int x, int y, const SpectrumRange& range);

struct SpectrumViewInputs {
    SpectrumRange range;  // as the settings hold it
    double subcarrier = 0.0;
    // The auto-tune trace: AutoTune on, MF/HF DSC mode, main modem.
    bool showTrace = false;
    const std::array<double, core::kSoftRingSize>* tuningLog = nullptr;
    int ringWriteIndex = 0;
};
// Clears an invalid waterfall first, as the display always has.
void drawSpectrumView(platform::Canvas& canvas, Waterfall& waterfall,
                      const SpectrumViewInputs& in);

struct SignalViewInputs {
    core::Mode mode = core::Mode::Vhf;
    const DemodState* state = nullptr;
    // How much of the sample rings the running demodulator uses: 800 for the
    // VHF and main MF/HF modems, 1800 for the alternate modem and DGPS.
    int rawRingLength = kSampleRingSize;
    const core::SoftBitRing* ring = nullptr;
    // DGPS: which paths run (DgpsBaud), and the 200 bit/s path's own ring.
    int dgpsBaud = 0;
    const int* raw200 = nullptr;
    int raw200Length = 0;
    int index200 = 0;
    const core::SoftBitRing* ring200 = nullptr;
    // MF/HF DSC reference lines and labels.
    double subcarrier = 0.0;
    bool altModem = false;
    bool autoTune = false;
    double dscThreshold = 0.0;  // the DSC decoder's latest slicing threshold
};
void drawSignalView(platform::Canvas& canvas, const SignalViewInputs& in);

// The soft value level of a steady tone `offsetHz` from the subcarrier in the
// main MF/HF modem: 20 x (48000 / (f0 + offset) - 48000 / f0), truncated.
int hfReferenceLevel(double subcarrier, double offsetHz);

}  // namespace selvane::demod
