#pragma once
// What the decoders hand their finished lines to besides the message store:
// the daily logs, the formal output (formal log and UDP datagram), the
// floating window and the alerts. The outputs subsystem implements it; the
// defaults do nothing, for decoders tested alone.
#include <cstddef>
#include <cstdint>
#include <string>

namespace selvane::core {

class DecoderOutputs {
public:
    virtual ~DecoderOutputs() = default;
    // Appends a line to the decoded log (the caller checks its switch).
    virtual void appendDecodedLog(const std::string& /*line*/) {}
    // The formal line of every accepted DSC call: formal log when on, UDP
    // datagram when enabled.
    virtual void formalOutput(const std::string& /*line*/) {}
    // The received symbol values of a DSC call (the caller checks the switch).
    virtual void appendRawLog(const int* /*symbols*/, std::size_t /*count*/) {}
    // The floating window's newest line.
    virtual void floatingWindowLine(const std::string& /*line*/) {}
    // A content alert for one matching alert string; the distress alarm.
    virtual void contentAlert(const std::string& /*alertString*/, const std::string& /*line*/) {}
    virtual void distressAlarm(const std::string& /*line*/) {}
    // Every DGPS frame that passed its parity checks, as the RTCM SC-104
    // byte stream that GNSS software reads (six data bits per byte).
    virtual void rtcmBytes(const std::string& /*bytes*/) {}
};

}  // namespace selvane::core
