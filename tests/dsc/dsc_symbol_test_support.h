#pragma once
// Helpers for the symbol-layer tests: a sink that records accepted calls (and
// can hold off further attempts after a clean call, as the call decoding
// does), rings of soft values built word by word, and receiver audio of a
// call from the signal generator pushed through the demodulators.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/decoder_rings.h"
#include "core/settings.h"
#include "demod/demodulator_bank.h"
#include "dsc/dsc_symbol_layer.h"
#include "dsc/received_call.h"
#include "siggen/dsc.h"
#include "siggen/timeline.h"
#include "siggen/wav.h"

namespace selvane::dsc::test {

class RecordingSink : public CallSink {
  public:
    // With rings given, a complete call with a correct check character sets
    // the countdown to 4k, so that one call is taken once.
    explicit RecordingSink(core::DecoderRings* holdOff = nullptr) : holdOff_(holdOff) {}

    void acceptedCall(const ReceivedCall& call) override {
        calls.push_back(call);
        if (holdOff_ && call.allValid && call.eccResidue == 0)
            holdOff_->decodeCountdown = 4 * call.k;
    }

    std::vector<ReceivedCall> calls;

  private:
    core::DecoderRings* holdOff_;
};

// M[0..k] of a received call.
inline std::vector<int> symbolsThroughCheck(const ReceivedCall& call) {
    std::vector<int> out;
    for (int i = 0; i <= call.k && i < kMessageSymbols; ++i) out.push_back(call.at(i));
    return out;
}

// Check character of a message from its first format character through the
// end of sequence (the independent encoder's own rule).
inline std::vector<int> withCheck(std::vector<int> message) {
    message.push_back(siggen::checkCharacter(message));
    return message;
}

// The 100 words of one attempt's window for a message M[0..]: the phasing
// words, every M[i] at DX position 12 + 2i and RX position 17 + 2i as far as
// the window reaches, and `filler` wherever nothing else goes.
inline std::vector<int> windowWords(const std::vector<int>& m, int filler = 0) {
    std::vector<int> w(kWordWindow, filler);
    for (int t = 0; t < 12; t += 2) w[static_cast<std::size_t>(t)] = siggen::encodeSymbol(125);
    for (int n = 0; n < 8; ++n)
        w[static_cast<std::size_t>(2 * n + 1)] = siggen::encodeSymbol(111 - n);
    for (std::size_t i = 0; i < m.size(); ++i) {
        const std::size_t dx = 12 + 2 * i, rx = 17 + 2 * i;
        if (dx < w.size()) w[dx] = siggen::encodeSymbol(m[i]);
        if (rx < w.size()) w[rx] = siggen::encodeSymbol(m[i]);
    }
    return w;
}

inline int dxPosition(int i) {
    return 12 + 2 * i;
}
inline int rxPosition(int i) {
    return 17 + 2 * i;
}

// Writes the words into the ring, W[0] at the oldest value (the write index,
// which is left as given): each element becomes four values, +amplitude for B
// and -amplitude for Y, plus `offset`. The ring's sums are brought up to date,
// as they must be after any write that bypasses store().
inline void fillRing(core::SoftBitRing& ring, const std::vector<int>& words, double amplitude = 1.0,
                     double offset = 0.0) {
    int pos = ring.writeIndex;
    for (int w : words)
        for (int j = 0; j < 10; ++j)
            for (int q = 0; q < 4; ++q) {
                ring.values[static_cast<std::size_t>(pos)] =
                    (((w >> j) & 1) ? -amplitude : amplitude) + offset;
                pos = (pos + 1) % core::kSoftRingSize;
            }
    ring.resummarize();
}

// Forwards every decode attempt of the demodulators to a symbol layer.
class LayerPort : public core::DecoderPort {
  public:
    explicit LayerPort(DscSymbolLayer& layer) : layer_(layer) {}
    void dscDecodeAttempt() override { layer_.attempt(); }

  private:
    DscSymbolLayer& layer_;
};

struct AudioOptions {
    siggen::DscBand band = siggen::DscBand::Vhf;
    std::vector<siggen::Damage> damage;
    siggen::ToneOptions tones;
    double offsetHz = 0.0;
    double snrDb = 0.0;  // with noise only
    bool noise = false;
    std::uint64_t seed = 1;
};

// Receiver audio (8-bit unsigned, 48 kHz) of one call given from its first
// format character through its check character: half a second of lead-in,
// the call, and a ring span plus 0.2 s after its phasing sequence.
inline std::vector<std::uint8_t> callAudio(const std::vector<int>& messageWithCheck,
                                           const AudioOptions& o) {
    siggen::SequenceOptions so;
    so.dotBits = o.band == siggen::DscBand::Vhf ? 20 : 200;
    siggen::DscTransmission tx = siggen::buildTransmission(messageWithCheck, so, o.damage);
    siggen::FskParams params = siggen::dscTones(o.band, o.tones);
    params.offsetHz = o.offsetHz;
    siggen::NoiseOptions noise;
    noise.shape = o.noise ? siggen::NoiseShape::Receiver : siggen::NoiseShape::None;
    noise.snrDb = o.snrDb;
    noise.signalPower = 0.5 * params.amplitude * params.amplitude;
    noise.seed = o.seed;
    siggen::Timeline timeline(noise);
    const double start = 0.5;
    const double phasing = static_cast<double>(tx.phasingBit) / params.baud;
    siggen::FskSignal signal(std::move(tx.bits), params);
    const double end = std::max(start + signal.duration() + 0.5,
                                start + phasing + siggen::ringSpanSeconds(o.band) + 0.2);
    timeline.add(std::move(signal), start);
    timeline.setDuration(end);
    const std::vector<float> samples = timeline.renderAll();
    std::vector<std::uint8_t> out;
    out.reserve(samples.size());
    for (float x : samples) out.push_back(siggen::toUnsigned8(x));
    return out;
}

// Settings, rings, a symbol layer with a recording sink (holding off after
// clean calls when asked) and the demodulators feeding it.
struct AudioBench {
    explicit AudioBench(bool holdOff = true) : sink(holdOff ? &rings : nullptr) {}

    void play(const std::vector<std::uint8_t>& audio, siggen::DscBand band) {
        if (band == siggen::DscBand::MfHf) settings.HFflag = 1;
        bank.process(band == siggen::DscBand::Vhf ? core::DemodEntry::Vhf : core::DemodEntry::Hf,
                     audio.data(), audio.size());
    }

    core::Settings settings;
    core::DecoderRings rings;
    RecordingSink sink;
    DscSymbolLayer layer{settings, rings, sink};
    LayerPort port{layer};
    demod::DemodulatorBank bank{settings, rings, port};
};

}  // namespace selvane::dsc::test
