#pragma once
// MF/HF DSC and NAVTEX demodulator: 100 Bd FSK with 170 Hz shift around the
// audio subcarrier. It times the rising zero crossings of the audio, compares
// each period with the period of the centre frequency, holds the deviation
// between crossings and integrates it over 120 samples into one soft value
// (four per bit), positive when the tone is below the centre. With auto-tune
// the centre is estimated from the latest 512 periods.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/decoder_rings.h"
#include "core/settings.h"
#include "demod/demod_state.h"

namespace selvane::demod {

// Where the MF/HF entry sends every sample while a setting selects another
// modem: the soft-decision modem (soft_hf_modem.h) while SoftModem is on,
// else the alternate modem (alt_hf_modem.h) while HFmodem2 is on. Both are
// separate demodulators that share the sample rings.
class HfModemHook {
  public:
    virtual ~HfModemHook() = default;
    virtual void process(std::uint8_t byte) = 0;
    // Samples in order, as if one at a time, for as long as the settings
    // keep this modem selected; returns how many were taken (at least one). A
    // decoder called from the modem may switch it off.
    virtual std::size_t processWhileOn(const std::uint8_t* samples, std::size_t count) {
        (void)count;
        process(samples[0]);
        return 1;
    }
};

class HfFskDemodulator {
  public:
    static constexpr int kRingLength = 800;       // part of the sample rings used here
    static constexpr int kHeldRingSize = 480;     // held deviations
    static constexpr int kSamplesPerValue = 120;  // 2.5 ms at 48 kHz
    static constexpr int kPeriodHistorySize = 512;
    static constexpr double kMaxDeviation = 1.5;  // limit of the held value
    static constexpr double kSampleRate = 48000.0;

    HfFskDemodulator(DemodState& state, core::DecoderRings& rings, core::DecoderPort& port,
                     const core::Settings& settings);

    // The alternate modem that HFmodem2 switches to; not owned. Without one
    // the main modem keeps decoding whatever HFmodem2 says.
    void setAltModem(HfModemHook* modem) { altModem_ = modem; }
    // The soft-decision modem that SoftModem switches to; not owned. It takes
    // precedence over the alternate modem.
    void setSoftModem(HfModemHook* modem) { softModem_ = modem; }

    // The MF/HF entry: one 8-bit unsigned audio sample.
    void process(std::uint8_t byte);
    // Samples in order, as if one at a time.
    void process(const std::uint8_t* samples, std::size_t count);

    // Start of live processing: held-value index 0, centre back to Subcarrier.
    void resetForStart();
    // Playback and recording: held-value index 0.
    void resetForPlayback() { heldIndex_ = 0; }

    // Centre frequency (Hz) the latest period was measured against.
    double tuningEstimate() const { return tuningEstimate_; }
    // Deviation held since the latest crossing, in samples / 3, within +-1.5.
    double heldValue() const { return held_; }
    int heldIndex() const { return heldIndex_; }
    // Instant of the latest rising crossing, in sample-index units.
    double lastCrossing() const { return lastCrossing_; }

  private:
    void demodulate(std::uint8_t byte);
    // Centre frequency from the period history, or Subcarrier when the
    // estimate is implausible.
    double estimateCentre() const;
    // Period (samples) that `target` of the history values exceed, by bisection.
    double periodExceededBy(int target) const;

    DemodState& state_;
    core::DecoderRings& rings_;
    core::DecoderPort& port_;
    const core::Settings& settings_;
    HfModemHook* altModem_ = nullptr;
    HfModemHook* softModem_ = nullptr;

    int previous_ = 0;
    double lastCrossing_ = 0.0;
    double held_ = 0.0;
    std::array<double, kHeldRingSize> heldRing_{};
    int heldIndex_ = 0;
    std::array<double, kPeriodHistorySize> periodHistory_{};
    int historyIndex_ = 0;
    double tuningEstimate_;
};

}  // namespace selvane::demod
