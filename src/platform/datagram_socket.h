#pragma once
// A non-blocking datagram socket bound to a local port, for sending.
#include <cstddef>
#include <memory>
#include <string>

namespace selvane::platform {

struct SendResult {
    long sent = 0;            // bytes taken by the system; 0 on failure
    bool wouldBlock = false;  // nothing sent now; try again when writable()
    int error = 0;            // errno of any other failure, else 0
};

class DatagramSocket {
  public:
    virtual ~DatagramSocket() = default;
    // SO_BROADCAST: set it; read it back. Each answers 0 or an errno.
    virtual int setBroadcast(bool on) = 0;
    virtual int broadcast(bool& on) const = 0;
    // One datagram to the address (numeric IPv4, or a host name that is
    // looked up once for as long as it stays the same) and port.
    virtual SendResult sendTo(const std::string& address, int port, const void* data,
                              std::size_t size) = 0;
    // True when a send would not block now (the "can send again" notice).
    virtual bool writable() = 0;
    // The port it is bound to.
    virtual int localPort() const = 0;
};

class DatagramSockets {
  public:
    virtual ~DatagramSockets() = default;
    // Bound to `port` on every local address (0: a port of the system's
    // choice); nothing and the errno when that fails.
    virtual std::unique_ptr<DatagramSocket> bind(int port, int& error) = 0;
};

}  // namespace selvane::platform
