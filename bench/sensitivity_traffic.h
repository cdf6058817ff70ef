#pragma once
// The transmissions of a sensitivity point: unique content per mode, the
// impairment applied to every one of them, their place on the audio and the
// audio itself (receiver noise at an SNR, or an FM radio channel at a CNR).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/harness.h"
#include "siggen/dsp.h"
#include "siggen/rtcm.h"
#include "siggen/timeline.h"

namespace selvane::siggen {
class Timeline;
class FmChannel;
}  // namespace selvane::siggen

namespace selvane::bench {

// One impairment of the signal, applied alone.
struct Impairment {
    std::string id;    // "clean", "offset-10", "rate+0.5%", ... (CSV and file names)
    std::string name;  // for tables and plot keys
    double offsetHz = 0.0;
    double driftHzPerSecond = 0.0;
    double rateError = 0.0;  // relative: the bit rate is scaled by 1 + rateError
    double levelYdB = 0.0;   // level of the Y (1) tone relative to the B (0) tone
};

// Clean first, then every impairment of the full run.
std::vector<Impairment> allImpairments();
// The short list of a quick run.
std::vector<Impairment> quickImpairments();

// One receiver a curve is measured with: the receiver as it comes, or with
// settings that choose another demodulator or decoding rule.
struct Variant {
    std::string id;                     // "main", "soft-sd", ... (CSV and file names)
    std::string name;                   // for tables and plot keys
    std::vector<std::string> settings;  // KEY=VALUE, applied after the mode is selected
    bool impaired = true;               // also measured under the impairments
};

// The receivers each mode is measured with, the one as it comes first:
// MF/HF DSC and NAVTEX every MF/HF modem with and without soft decisions
// (and the alternate modem's filter), VHF DSC with and without soft
// decisions, DGPS with and without frequency following. The impairments
// are measured with the main, the alternate and the best MF/HF receiver.
std::vector<Variant> variantsFor(BenchMode mode);

// One transmission as sent.
struct SentItem {
    std::vector<std::uint8_t> bits;
    siggen::FskParams params;                // tone plan and bit rate, before the impairment
    double firstAnchorBit = 0.0;             // bit whose arrival at the far end of the ring
    double lastAnchorBit = 0.0;              //   brings out the first / last line
    std::string key;                         // DSC: the self identity (9 digits)
    std::vector<std::string> textLines;      // NAVTEX: header, text lines, "NNNN" as sent
    std::vector<siggen::RtcmHeader> frames;  // DGPS: the frames' headers
    std::vector<int> frameWords;             //   and their numbers of data words
};

struct Traffic {
    BenchMode mode = BenchMode::VhfDsc;
    siggen::ToneOptions tones;  // MF/HF DSC and NAVTEX: centre and tone sense
    std::vector<SentItem> items;
    double ringSpan = 0.0;  // seconds of audio the decoder's ring holds
    std::size_t units = 0;  // calls, messages or frames
};

// `units` calls, messages or frames (DGPS: bursts of three frames), each
// with content no other one shares, drawn from `seed`. MF/HF DSC and NAVTEX
// are sent around `tones.subcarrier`, B on the higher tone when
// `tones.inverted`.
Traffic makeTraffic(BenchMode mode, std::size_t units, std::uint64_t seed,
                    const siggen::ToneOptions& tones = {});

// The settings that tune a receiver to the traffic's tones: Subcarrier and
// HFinv for MF/HF DSC and NAVTEX sent away from the defaults; none otherwise.
std::vector<std::string> toneSettings(BenchMode mode, const siggen::ToneOptions& tones);

// Where the transmissions go on the audio.  Lines committed before
// boundaries[k] (and after boundaries[k-1]) belong to item k.
struct Placement {
    std::vector<double> starts;
    std::vector<double> boundaries;
    double duration = 0.0;
};
Placement place(const Traffic& traffic, const Impairment& impairment);

// What comes between the transmitter and the receiver's audio output.
struct Channel {
    enum class Kind { Clean, ReceiverNoise, Fm };
    Kind kind = Kind::Clean;
    double db = 0.0;  // SNR in 3 kHz (ReceiverNoise) or CNR (Fm)
    std::uint64_t seed = 1;
};

// Audio of a placed traffic through a channel, rendered chunk by chunk.
class TrafficAudio {
  public:
    TrafficAudio(const Traffic& traffic, const Impairment& impairment, const Channel& channel);
    // Receiver noise alone for `seconds` (power as for a nominal signal at
    // 0 dB SNR).
    TrafficAudio(double seconds, std::uint64_t seed);
    ~TrafficAudio();
    TrafficAudio(const TrafficAudio&) = delete;
    TrafficAudio& operator=(const TrafficAudio&) = delete;

    std::size_t renderNext(float* out, std::size_t count);
    std::int64_t sampleCount() const;
    // Boundaries in samples (the FM channel's delay included); empty for
    // noise alone.
    const std::vector<std::int64_t>& boundarySamples() const { return boundaries_; }

  private:
    std::unique_ptr<siggen::Timeline> timeline_;
    std::unique_ptr<siggen::FmChannel> fm_;
    std::vector<std::int64_t> boundaries_;
};

// Nominal peak amplitude of every transmission; the SNR refers to its power.
inline constexpr double kAmplitude = 0.3;

}  // namespace selvane::bench
