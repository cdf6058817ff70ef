#pragma once
// The decoders the demodulators call, one object per mode, behind the single
// port the document hands to its demodulators.
#include "core/decoder_rings.h"
#include "core/document.h"

namespace selvane::app {

class DecoderSet final : public core::DecoderPort {
  public:
    core::DecoderPort* dsc = nullptr;
    core::DecoderPort* navtex = nullptr;
    core::DecoderPort* dgps = nullptr;
    core::DecoderPort* spectrum = nullptr;

    void dscDecodeAttempt() override {
        if (dsc) dsc->dscDecodeAttempt();
    }
    void navtexCharacter() override {
        if (navtex) navtex->navtexCharacter();
    }
    void rtcmDecode100() override {
        if (dgps) dgps->rtcmDecode100();
    }
    void rtcmDecode200() override {
        if (dgps) dgps->rtcmDecode200();
    }
    void spectrumSamples(const int* x, std::size_t count) override {
        if (spectrum) spectrum->spectrumSamples(x, count);
    }
    void spectrumBytes(const std::uint8_t* bytes, std::size_t count) override {
        if (spectrum) spectrum->spectrumBytes(bytes, count);
    }

    // Whether a decoder for the mode is built in.
    bool decodes(core::Mode mode) const {
        switch (mode) {
            case core::Mode::Vhf:
            case core::Mode::Hf:
                return dsc != nullptr;
            case core::Mode::Navtex:
                return navtex != nullptr;
            case core::Mode::Dgps:
                return dgps != nullptr;
        }
        return false;
    }
};

}  // namespace selvane::app
