#include "platform/host_port.h"

#include <netdb.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace selvane::platform {

namespace {

std::optional<int> portNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < 1 || v > 65535)
        return std::nullopt;
    return v;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::optional<HostPort> parseHostPort(std::string_view text, int defaultPort, std::string& error,
                                      bool hostOptional, std::string_view defaultHost) {
    const std::string shown(text);
    HostPort hp;
    hp.port = defaultPort;
    std::string_view portText;
    bool hasPort = false;
    if (hostOptional && allDigits(text)) {
        hp.host = defaultHost;
        portText = text;
        hasPort = true;
    } else if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            error = "\"" + shown + "\": missing ] after the IPv6 address";
            return std::nullopt;
        }
        hp.host = std::string(text.substr(1, close - 1));
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                error = "\"" + shown + "\": expected :PORT after the address";
                return std::nullopt;
            }
            portText = rest.substr(1);
            hasPort = true;
        }
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon != std::string_view::npos && text.find(':') != colon) {
            error = "\"" + shown + "\": write an IPv6 address in brackets, [ADDRESS]:PORT";
            return std::nullopt;
        }
        hp.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = text.substr(colon + 1);
            hasPort = true;
        }
    }
    if (hp.host.empty()) {
        if (!hostOptional) {
            error = "\"" + shown + "\": no host";
            return std::nullopt;
        }
        hp.host = defaultHost;
    }
    if (hasPort) {
        const std::optional<int> port = portNumber(portText);
        if (!port) {
            error = "\"" + shown + "\": the port must be a number from 1 to 65535";
            return std::nullopt;
        }
        hp.port = *port;
    }
    return hp;
}

std::string toText(const HostPort& hp) {
    const bool v6 = hp.host.find(':') != std::string::npos;
    return (v6 ? "[" + hp.host + "]" : hp.host) + ":" + std::to_string(hp.port);
}

std::optional<SocketAddress> resolveAddress(const HostPort& hp, int socketType, bool passive,
                                            std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketType;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(hp.port);
    const int rc = ::getaddrinfo(hp.host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0 || found == nullptr) {
        error = toText(hp) + ": " + (rc != 0 ? ::gai_strerror(rc) : "no address");
        return std::nullopt;
    }
    SocketAddress a;
    std::memcpy(&a.storage, found->ai_addr, found->ai_addrlen);
    a.length = static_cast<socklen_t>(found->ai_addrlen);
    a.family = found->ai_family;
    ::freeaddrinfo(found);
    return a;
}

std::string describeAddress(const sockaddr* address, socklen_t length) {
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getnameinfo(address, length, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    HostPort hp;
    hp.host = host;
    hp.port = std::atoi(service);
    return toText(hp);
}

}  // namespace selvane::platform
