#include "platform/datagram_socket_linux.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace selvane::platform {

namespace {

class PosixDatagramSocket final : public DatagramSocket {
  public:
    explicit PosixDatagramSocket(int fd) : fd_(fd) {}
    ~PosixDatagramSocket() override { ::close(fd_); }
    PosixDatagramSocket(const PosixDatagramSocket&) = delete;
    PosixDatagramSocket& operator=(const PosixDatagramSocket&) = delete;

    int setBroadcast(bool on) override {
        const int value = on ? 1 : 0;
        return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0 ? 0 : errno;
    }

    int broadcast(bool& on) const override {
        int value = 0;
        socklen_t size = sizeof value;
        if (::getsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, &size) != 0) return errno;
        on = value != 0;
        return 0;
    }

    SendResult sendTo(const std::string& address, int port, const void* data,
                      std::size_t size) override {
        SendResult r;
        if (port <= 0 || port > 65535) {
            r.error = EINVAL;
            return r;
        }
        if (int e = resolve(address); e != 0) {
            r.error = e;
            return r;
        }
        sockaddr_in to = destination_;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        for (;;) {
            const ssize_t n = ::sendto(fd_, data, size, MSG_NOSIGNAL,
                                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
            if (n >= 0) {
                r.sent = static_cast<long>(n);
                return r;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                r.wouldBlock = true;
            else
                r.error = errno;
            return r;
        }
    }

    bool writable() override {
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
    }

    int localPort() const override {
        sockaddr_in a{};
        socklen_t size = sizeof a;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0) return 0;
        return ntohs(a.sin_port);
    }

  private:
    // The destination text is read for every datagram; a name is looked up
    // only when it changes (a name that is not found stays so for this
    // socket), so the processing cycle does not wait for the look-up again.
    int resolve(const std::string& address) {
        if (looked_ && address == resolvedText_) return resolveError_;
        looked_ = true;
        resolvedText_ = address;
        resolveError_ = 0;
        std::memset(&destination_, 0, sizeof destination_);
        destination_.sin_family = AF_INET;
        if (::inet_pton(AF_INET, address.c_str(), &destination_.sin_addr) == 1) return 0;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (address.empty() || ::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 ||
            found == nullptr) {
            resolveError_ = EDESTADDRREQ;
            return resolveError_;
        }
        destination_.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
        return 0;
    }

    int fd_;
    std::string resolvedText_;
    bool looked_ = false;
    int resolveError_ = 0;
    sockaddr_in destination_{};
};

}  // namespace

std::unique_ptr<DatagramSocket> PosixDatagramSockets::bind(int port, int& error) {
    error = 0;
    if (port < 0 || port > 65535) {
        error = EINVAL;
        return nullptr;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixDatagramSocket>(fd);
}

}  // namespace selvane::platform
