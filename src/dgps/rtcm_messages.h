#pragma once
// The lines of the DGPS mode: a header line per RTCM frame naming the
// reference station, and for message types 3 (reference station position),
// 7 (radiobeacon almanac) and 16 (special text) the decoded body. Each line
// goes to the message store in its display form, to the decoded log with the
// rate and time as extra fields, and to the floating window.
#include <optional>
#include <string>
#include <vector>

#include "core/decoder_outputs.h"
#include "core/message_record.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "dgps/beacon_list.h"
#include "dgps/rtcm_frame_decoder.h"
#include "dgps/rtcm_stream.h"
#include "platform/clock.h"

namespace selvane::dgps {

struct GeodeticPosition {
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive
};

// WGS-84 earth-centred coordinates (metres) to latitude and longitude by
// Bowring's closed form. On the polar axis the latitude is +-90.
GeodeticPosition ecefToGeodetic(double x, double y, double z);

// One beacon of a type 7 almanac.
struct AlmanacBeacon {
    GeodeticPosition position;
    int rangeKm = 0;
    double frequencyKhz = 0.0;
    int health = 0;  // 0 "Bcn OK", 1 "No mon", 2 "No inf", 3 "Bcn us"
    int station = 0;
    int bitRate = 0;
    bool fsk = false;   // else MSK
    bool sync = false;  // else asynchronous
    bool fec = false;
};

// Type 3: the station's position; nothing when the frame has fewer than
// the four words it needs.
std::optional<GeodeticPosition> rtcmType3Position(const RtcmFrame& frame);
// Type 7: the whole beacons (three words each).
std::vector<AlmanacBeacon> rtcmType7Beacons(const RtcmFrame& frame);

// The texts before the output's time stamps; fields are separated by ';'.
std::string rtcmHeaderText(const RtcmFrame& frame, const BeaconNames& names);
// Type 3; empty when the frame has fewer than the four words it needs.
std::string rtcmType3Text(const RtcmFrame& frame, const BeaconNames& names);
// Type 7, one line per whole beacon (three words each).
std::vector<std::string> rtcmType7Texts(const RtcmFrame& frame, const BeaconNames& names);
// Type 16.
std::string rtcmType16Text(const RtcmFrame& frame);

class RtcmMessageDecoder final : public RtcmFrameSink {
  public:
    // `rateText` is the rate of the decoder that found the latest header.
    RtcmMessageDecoder(const core::Settings& settings, core::MessageStore& store,
                       core::DecoderOutputs& outputs, const platform::Clock& clock,
                       const BeaconNames& names, const std::string& rateText)
        : settings_(settings),
          store_(store),
          outputs_(outputs),
          clock_(clock),
          names_(names),
          rateText_(rateText) {}

    void writeRtcmHeader(const RtcmFrame& frame) override;
    void decodeRtcmBody(const RtcmFrame& frame) override;

    // One finished line: store, decoded log and floating window; the
    // record goes with it to the store's observers.
    void emitDgpsLine(const std::string& text, core::DgpsRecord record = {});

  private:
    // With "types 3,7,16 only": whether the newest line is the header of
    // another type, which the next header then replaces.
    bool newestIsUnwantedHeader() const;
    // The fields of the frame's header, as every line of the frame carries them.
    core::DgpsRecord frameRecord(const RtcmFrame& frame, core::DgpsRecord::Line line) const;

    const core::Settings& settings_;
    core::MessageStore& store_;
    core::DecoderOutputs& outputs_;
    const platform::Clock& clock_;
    const BeaconNames& names_;
    const std::string& rateText_;
    bool replaceNewest_ = false;
    RtcmStreamEncoder stream_;
};

}  // namespace selvane::dgps
