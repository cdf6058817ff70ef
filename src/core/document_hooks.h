#pragma once
// The duties of the processing cycle that belong to later subsystems (outputs,
// NAVTEX assembly, DGPS rate box). The document calls them at the points of
// its cycle; each has a do-nothing default until its subsystem is attached.
#include <cstdint>

namespace selvane::core {

class DocumentHooks {
  public:
    virtual ~DocumentHooks() = default;
    // Upload trigger in the message view: write the current-messages file and
    // hand it to the FTP upload.
    virtual void uploadCurrentMessages() {}
    // Upload trigger in the chart view: save and upload the chart image.
    virtual void requestChartUpload() {}
    // Creates the UDP socket when output is enabled and none exists; false
    // when that failed (processing or playback then does not start).
    virtual bool ensureUdpSocket() { return true; }
    virtual void closeUdpSocket() {}
    // Once per processing cycle and playback block: results of the outputs'
    // worker threads, datagrams waiting for the socket; network servers and
    // brokers report and reconfigure.
    virtual void serviceOutputs() {}
    // The modeless DGPS rate box of a run.
    virtual void showDgpsRateBox() {}
    virtual void destroyDgpsRateBox() {}
    // Each byte of a serial NAVTEX receiver, in order; and the reset of the
    // serial input state when the port has been opened.
    virtual void serialNavtexByte(std::uint8_t /*byte*/) {}
    virtual void resetSerialInput() {}
    // True while the message store is being sorted (the cycle then waits).
    virtual bool sorting() const { return false; }
};

}  // namespace selvane::core
