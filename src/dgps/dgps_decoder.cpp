#include "dgps/dgps_decoder.h"

namespace selvane::dgps {

DgpsDecoder::DgpsDecoder(core::Settings& settings, core::DecoderRings& rings,
                         core::MessageStore& store, core::DecoderOutputs& outputs,
                         const platform::Clock& clock)
    : settings_(settings),
      messages_(settings, store, outputs, clock, names_, rateText_),
      decoder100_(rings.ring, rings.decodeCountdown, rateText_, "100bps", messages_),
      decoder200_(rings.ring200, rings.decodeCountdown, rateText_, "200bps", messages_) {}

DgpsDecoder::DgpsDecoder(core::Settings& settings, core::DecoderRings& rings,
                         core::MessageStore& store, core::DecoderOutputs& outputs,
                         const platform::Clock& clock, const platform::ProgramPaths& paths)
    : DgpsDecoder(settings, rings, store, outputs, clock) {
    names_.load(platform::findDataFile(paths, BeaconNames::kFileName));
}

}  // namespace selvane::dgps
