#pragma once
// Every accepted DSC call as one UDP datagram: the source identification,
// ";", the formal line, a line feed and a terminating zero byte, sent from a
// socket bound to UdpSourcePort (broadcast allowed) to UdpDestIP:UdpDestPort.
//
// The socket is made when processing or playback starts, before any audio
// is taken, so that configuration errors are message boxes at a command and
// never inside the processing cycle. There, a missing socket or address is
// reported once in the title and send errors in the title.
#include <cstdint>
#include <memory>
#include <string>

#include "core/settings.h"
#include "platform/datagram_socket.h"
#include "platform/ui.h"

namespace selvane::output {

// The bytes of the datagram for a formal line, the zero byte included.
std::string datagramBytes(const std::string& sourceIdent, const std::string& formalLine);

class UdpOutput {
  public:
    UdpOutput(const core::Settings& settings, platform::UserInterface& ui,
              platform::DatagramSockets& sockets)
        : settings_(settings), ui_(ui), sockets_(sockets) {}

    // With UdpFlag on and no socket, makes it. False when the run must not
    // start (the reason was shown in a box); a socket that cannot broadcast
    // is released after its box and the run goes on without it.
    bool ensureSocket();
    void closeSocket();
    bool hasSocket() const { return socket_ != nullptr; }

    // The formal line of a call (UdpFlag is checked by the caller).
    void sendDatagram(const std::string& formalLine);
    // Sends what is still pending once the socket can send again.
    void service();

    // After "Enable" or the setup dialog: an existing socket is closed, and
    // while processing runs a socket is made for the new settings.
    void settingsChanged(bool processing);

    // The datagram still waiting for the socket (empty when none).
    const std::string& pending() const { return pending_; }

  private:
    void sendLoop();
    void reportOnce(bool& reported, const char* text);

    const core::Settings& settings_;
    platform::UserInterface& ui_;
    platform::DatagramSockets& sockets_;
    std::unique_ptr<platform::DatagramSocket> socket_;
    std::string pending_;
    std::uint32_t sentBytes_ = 0;
    std::uint32_t totalBytes_ = 0;
    bool reportedNoSocket_ = false;
    bool reportedNoAddress_ = false;
};

}  // namespace selvane::output
