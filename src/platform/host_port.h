#pragma once
// Network addresses as users write them on the command line and in settings:
// "HOST:PORT", "HOST" (with a default port), "[IPv6]:PORT", and where the
// host may be left out (servers, the audio port) just "PORT".
#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>

namespace selvane::platform {

struct HostPort {
    std::string host;  // a name or a numeric address, without brackets
    int port = 0;      // 1..65535
};

// Reads text; when it holds no port, defaultPort. With hostOptional, a text
// of digits alone is a port and the host is defaultHost. Nothing, with the
// reason in error, for an empty host, a port out of range or stray text.
std::optional<HostPort> parseHostPort(std::string_view text, int defaultPort, std::string& error,
                                      bool hostOptional = false,
                                      std::string_view defaultHost = "0.0.0.0");

// "HOST:PORT", with brackets round an IPv6 address.
std::string toText(const HostPort& hp);

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Looks the host up (numeric addresses need no resolver); passive for an
// address to bind to. Nothing, with the reason in error, when it cannot be.
std::optional<SocketAddress> resolveAddress(const HostPort& hp, int socketType, bool passive,
                                            std::string& error);

// "127.0.0.1:4000" or "[::1]:4000" of a peer.
std::string describeAddress(const sockaddr* address, socklen_t length);

}  // namespace selvane::platform
