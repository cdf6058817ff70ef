#include "platform/udp_fanout.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace selvane::platform {

UdpFanout::~UdpFanout() {
    close();
}

bool UdpFanout::open(const std::vector<HostPort>& destinations, std::string& error) {
    close();
    std::vector<Target> targets;
    for (const HostPort& hp : destinations) {
        const std::optional<SocketAddress> a = resolveAddress(hp, SOCK_DGRAM, false, error);
        if (!a) {
            for (Target& t : targets) ::close(t.fd);
            return false;
        }
        Target t;
        t.address = *a;
        t.name = toText(hp);
        t.fd = ::socket(a->family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (t.fd < 0) {
            error = t.name + ": " + std::strerror(errno);
            for (Target& done : targets) ::close(done.fd);
            return false;
        }
        // A broadcast address is allowed as a destination.
        const int on = 1;
        ::setsockopt(t.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        targets.push_back(std::move(t));
    }
    targets_ = std::move(targets);
    return true;
}

void UdpFanout::close() {
    for (Target& t : targets_) ::close(t.fd);
    targets_.clear();
}

void UdpFanout::send(std::string_view datagram) {
    for (Target& t : targets_) {
        const ssize_t n = ::sendto(t.fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                   t.address.get(), t.address.length);
        if (n == static_cast<ssize_t>(datagram.size())) {
            t.lastErrno = 0;
            continue;
        }
        ++dropped_;
        const int e = n < 0 ? errno : EMSGSIZE;
        // One message per change of reason, not one per datagram.
        if (e != t.lastErrno)
            notices_.push_back("UDP to " + t.name + ": " + std::strerror(e) +
                               "; datagrams are dropped while it lasts");
        t.lastErrno = e;
    }
}

std::vector<std::string> UdpFanout::takeNotices() {
    return std::exchange(notices_, {});
}

}  // namespace selvane::platform
