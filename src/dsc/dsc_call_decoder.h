#pragma once
// The second half of a DSC decode attempt: an accepted call becomes a
// display text (identities looked up) and a formal text (plain identities),
// passes the message filter, and goes to the message store, the logs, the
// formal output, the floating window and the alerts.
#include <cstdint>
#include <string>

#include "core/decoder_outputs.h"
#include "core/decoder_rings.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "dsc/identity_lookup.h"
#include "dsc/position_list.h"
#include "dsc/received_call.h"
#include "platform/clock.h"

namespace selvane::dsc {

// The MF/HF DSC frequencies (kHz) of the monitoring selection 0..6.
inline constexpr double kMonitoringFrequencies[7] = {2177.0, 2187.5,  4207.5, 6312.0,
                                                     8414.5, 12577.0, 16804.5};

class DscCallDecoder final : public CallSink {
  public:
    // monitoringFrequency: the selected MF/HF DSC frequency, -1 for none.
    DscCallDecoder(const core::Settings& settings, core::DecoderRings& rings,
                   core::MessageStore& store, core::DecoderOutputs& outputs,
                   IdentityLookup& identities, const platform::Clock& clock,
                   PositionList& positions, const int& monitoringFrequency);

    void acceptedCall(const ReceivedCall& call) override;

    // Identities of the latest call (the ITU look-up and tests read them).
    const CallContext& context() const { return ctx_; }

    // The two texts of a call before the filter, quality marks and times:
    // what acceptedCall renders. Updates the context and the position list.
    struct Texts {
        std::string display;
        std::string formal;
    };
    Texts render(const ReceivedCall& call);

  private:
    double tuningFrequency(const ReceivedCall& call) const;
    // A line with a quality mark that was shown less than a ring span ago:
    // the same damaged call found again at a later alignment.
    bool repeatOfMarked(const std::string& line) const;

    const core::Settings& settings_;
    core::DecoderRings& rings_;
    core::MessageStore& store_;
    core::DecoderOutputs& outputs_;
    IdentityLookup& identities_;
    const platform::Clock& clock_;
    PositionList& positions_;
    const int& monitoringFrequency_;
    CallContext ctx_;
    // The latest line shown with a quality mark (time stamp left out), and
    // the ring's stored count when it was shown.
    std::string lastMarked_;
    std::uint64_t lastMarkedAt_ = 0;
};

}  // namespace selvane::dsc
