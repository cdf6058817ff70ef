#include "platform/tcp_broadcast_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace selvane::platform {

TcpBroadcastServer::~TcpBroadcastServer() {
    stop();
}

bool TcpBroadcastServer::listen(const HostPort& where, std::string& error) {
    stop();
    const std::optional<SocketAddress> a = resolveAddress(where, SOCK_STREAM, true, error);
    if (!a) return false;
    const int fd = ::socket(a->family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = toText(where) + ": " + std::strerror(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->get(), a->length) != 0 || ::listen(fd, 8) != 0) {
        error = "TCP port " + std::to_string(where.port) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = bound.ss_family == AF_INET6
                ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    listenFd_ = fd;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void TcpBroadcastServer::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        wake();
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (Client& c : clients_) ::close(c.fd);
    clients_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

void TcpBroadcastServer::wake() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
        const ssize_t n = ::write(wakeFd_, &one, sizeof one);
        static_cast<void>(n);  // a full counter wakes the thread all the same
    }
}

void TcpBroadcastServer::broadcast(std::string_view bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Client& c : clients_) {
            if (c.drop) continue;
            if (c.queued.size() + bytes.size() > kMaxQueued) {
                c.drop = true;  // the thread says goodbye
                continue;
            }
            c.queued.append(bytes);
        }
    }
    wake();
}

void TcpBroadcastServer::flush(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (std::all_of(clients_.begin(), clients_.end(),
                            [](const Client& c) { return c.queued.empty() || c.drop; }))
                return;
        }
        wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int TcpBroadcastServer::clients() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(clients_.size());
}

void TcpBroadcastServer::closeClient(Client& c, const std::string& why) {
    ::close(c.fd);
    c.fd = -1;
    notices_.post(name_ + ": client " + c.peer + " " + why);
}

void TcpBroadcastServer::acceptClients() {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                notices_.post(name_ + ": accept: " + std::strerror(errno));
            return;
        }
        Client c;
        c.fd = fd;
        c.peer = describeAddress(reinterpret_cast<sockaddr*>(&peer), length);
        notices_.post(name_ + ": client " + c.peer + " connected");
        std::lock_guard<std::mutex> lock(mutex_);
        clients_.push_back(std::move(c));
    }
}

void TcpBroadcastServer::run() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        fds.clear();
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({wakeFd_, POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const Client& c : clients_) {
                const short events =
                    static_cast<short>(POLLIN | (c.queued.empty() ? 0 : POLLOUT));
                fds.push_back({c.fd, events, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), 500) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            const ssize_t n = ::read(wakeFd_, &count, sizeof count);
            static_cast<void>(n);
        }
        if (fds[0].revents & POLLIN) acceptClients();

        std::lock_guard<std::mutex> lock(mutex_);
        for (Client& c : clients_) {
            if (c.drop) {
                closeClient(c, "fell too far behind and was disconnected");
                continue;
            }
            const auto it = std::find_if(fds.begin() + 2, fds.end(),
                                         [&c](const pollfd& p) { return p.fd == c.fd; });
            if (it == fds.end()) continue;  // accepted during this round
            if (it->revents & (POLLIN | POLLHUP | POLLERR)) {
                // What a client says (a greeting line) is of no interest.
                char sink[512];
                const ssize_t n = ::recv(c.fd, sink, sizeof sink, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    closeClient(c, "disconnected");
                    continue;
                }
            }
            if (!c.queued.empty()) {
                const ssize_t n = ::send(c.fd, c.queued.data(), c.queued.size(),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    c.queued.erase(0, static_cast<std::size_t>(n));
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    closeClient(c, std::string("lost: ") + std::strerror(errno));
                }
            }
        }
        clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                      [](const Client& c) { return c.fd < 0; }),
                       clients_.end());
    }
}

}  // namespace selvane::platform
