#pragma once
// Datagram sockets on POSIX: IPv4, non-blocking, no address reuse (a port
// another program holds is reported, not shared).
#include "platform/datagram_socket.h"

namespace selvane::platform {

class PosixDatagramSockets final : public DatagramSockets {
  public:
    std::unique_ptr<DatagramSocket> bind(int port, int& error) override;
};

}  // namespace selvane::platform
