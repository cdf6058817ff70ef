#pragma once
// Datagrams to one or more destinations (NMEA sentences to chart plotters,
// JSON objects to collectors). Sending never blocks: a datagram that cannot
// go out at once is dropped and counted, and the reason is told once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_port.h"

namespace selvane::platform {

class UdpFanout {
  public:
    UdpFanout() = default;
    ~UdpFanout();
    UdpFanout(const UdpFanout&) = delete;
    UdpFanout& operator=(const UdpFanout&) = delete;

    // Resolves every destination; false with the reason when one cannot be
    // resolved or no socket can be made (nothing is then sent anywhere).
    bool open(const std::vector<HostPort>& destinations, std::string& error);
    void close();
    bool isOpen() const { return !targets_.empty(); }

    // One datagram to every destination.
    void send(std::string_view datagram);

    std::uint64_t dropped() const { return dropped_; }
    // What went wrong since the last call (each reason once), for the user.
    std::vector<std::string> takeNotices();

  private:
    struct Target {
        SocketAddress address;
        std::string name;
        int fd = -1;
        int lastErrno = 0;
    };
    std::vector<Target> targets_;
    std::uint64_t dropped_ = 0;
    std::vector<std::string> notices_;
};

}  // namespace selvane::platform
