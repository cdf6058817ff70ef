#pragma once
// The DGPS entry of the decoder port: one RTCM frame decoder per rate, each
// reading the ring of its MSK demodulator path, both handing their frames to
// the one message decoding.
#include <string>

#include "core/decoder_outputs.h"
#include "core/decoder_rings.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "dgps/beacon_list.h"
#include "dgps/rtcm_frame_decoder.h"
#include "dgps/rtcm_messages.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace selvane::dgps {

class DgpsDecoder final : public core::DecoderPort {
  public:
    // Reads the station names from "dgpsstn.txt" found in the program's data
    // folders.
    DgpsDecoder(core::Settings& settings, core::DecoderRings& rings, core::MessageStore& store,
                core::DecoderOutputs& outputs, const platform::Clock& clock,
                const platform::ProgramPaths& paths);
    // Without a station file (names can be set through beaconNames()).
    DgpsDecoder(core::Settings& settings, core::DecoderRings& rings, core::MessageStore& store,
                core::DecoderOutputs& outputs, const platform::Clock& clock);
    DgpsDecoder(const DgpsDecoder&) = delete;
    DgpsDecoder& operator=(const DgpsDecoder&) = delete;

    // The coherent receiver's frames need their first data word to pass
    // before their header is taken.
    void rtcmDecode100() override {
        decoder100_.setConfirmedHeaders(settings_.DgpsSoftReceiver != 0);
        decoder100_.decodeRtcmFrame();
    }
    void rtcmDecode200() override {
        decoder200_.setConfirmedHeaders(settings_.DgpsSoftReceiver != 0);
        decoder200_.decodeRtcmFrame();
    }

    // "100bps" or "200bps": the rate of the latest header found; empty
    // before the first.
    const std::string& rateText() const { return rateText_; }
    BeaconNames& beaconNames() { return names_; }
    RtcmMessageDecoder& messages() { return messages_; }

  private:
    const core::Settings& settings_;
    BeaconNames names_;
    std::string rateText_;
    RtcmMessageDecoder messages_;
    RtcmFrameDecoder decoder100_;
    RtcmFrameDecoder decoder200_;
};

}  // namespace selvane::dgps
