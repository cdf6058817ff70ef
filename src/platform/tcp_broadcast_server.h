#pragma once
// A TCP server that sends the same byte stream to every connected client
// (RTCM corrections to gpsd, RTKLIB ...). Whatever a client sends (gpsd's
// DGPSIP greeting line, say) is read and ignored. The server runs on its own
// thread; broadcast() only appends to each client's queue and never blocks.
// A client that falls too far behind is let go rather than holding the
// others up.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/host_port.h"
#include "platform/notice_queue.h"

namespace selvane::platform {

class TcpBroadcastServer {
  public:
    // Bytes queued for one client before it is let go.
    static constexpr std::size_t kMaxQueued = 1 << 20;

    explicit TcpBroadcastServer(std::string name) : name_(std::move(name)) {}
    ~TcpBroadcastServer();
    TcpBroadcastServer(const TcpBroadcastServer&) = delete;
    TcpBroadcastServer& operator=(const TcpBroadcastServer&) = delete;

    // Binds and starts serving; false with the reason ("address already in
    // use") when the port cannot be had.
    bool listen(const HostPort& where, std::string& error);
    void stop();
    bool listening() const { return thread_.joinable(); }
    // The port bound (useful after asking for port 0).
    int port() const { return port_; }

    void broadcast(std::string_view bytes);
    // Waits at most `limit` until every client has been sent all it is owed.
    void flush(std::chrono::milliseconds limit);
    int clients() const;
    std::vector<std::string> takeNotices() { return notices_.take(); }

  private:
    struct Client {
        int fd = -1;
        std::string peer;
        std::string queued;
        bool drop = false;
    };
    void run();
    void wake();
    void acceptClients();
    void closeClient(Client& c, const std::string& why);

    std::string name_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Client> clients_;
    NoticeQueue notices_;
};

}  // namespace selvane::platform
