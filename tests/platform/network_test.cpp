// Addresses as users write them, the TCP server that serves one stream to
// every client, datagrams to several destinations, MQTT addresses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_port.h"
#include "platform/mqtt_publisher.h"
#include "platform/stream_capture.h"
#include "platform/tcp_broadcast_server.h"
#include "platform/udp_fanout.h"

namespace selvane::platform {
namespace {

// One row of the address table: the text handed to parseHostPort, whether the host may be left
// out, the host expected back (nullptr means the text must be refused) and the port expected with
// it.
struct AddressCase {
    const char* text;
    bool hostOptional;
    const char* host;  // nullptr: refused
    int port;
};

TEST(HostPortText, AsWrittenOnTheCommandLine) {
    // With no port written, the 10110 passed to parseHostPort is used. When the host is optional,
    // a bare number or ":port" yields host 0.0.0.0. When it is required, ":2103" is refused. An
    // IPv6 address needs brackets to carry a port, so "::1:2000" must be refused. Port 0, 65536, a
    // port with letters and an unclosed bracket are refused too.
    const AddressCase cases[] = {
        {"plotter.local:2000", false, "plotter.local", 2000},
        {"192.168.1.20", false, "192.168.1.20", 10110},
        {"[::1]:2001", false, "::1", 2001},
        {"[fe80::1]", false, "fe80::1", 10110},
        {"2101", true, "0.0.0.0", 2101},
        {"127.0.0.1:2102", true, "127.0.0.1", 2102},
        {":2103", true, "0.0.0.0", 2103},
        {":2103", false, nullptr, 0},
        {"::1:2000", false, nullptr, 0},
        {"host:0", false, nullptr, 0},
        {"host:65536", false, nullptr, 0},
        {"host:12ab", false, nullptr, 0},
        {"[::1", false, nullptr, 0},
    };
    for (const AddressCase& c : cases) {
        std::string error;
        const auto hp = parseHostPort(c.text, 10110, error, c.hostOptional);
        if (c.host == nullptr) {
            EXPECT_FALSE(hp) << c.text;
            // A refusal must always come with a reason in error, not just an empty optional.
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        ASSERT_TRUE(hp) << c.text << ": " << error;
        EXPECT_EQ(hp->host, c.host);
        EXPECT_EQ(hp->port, c.port);
    }
    // toText writes an IPv6 host in brackets, the same form the "[::1]:2001" case shows
    // parseHostPort reading.
    EXPECT_EQ(toText({"::1", 5}), "[::1]:5");
}

TEST(HostPortText, RandomTextIsReadOrRefusedWithAReason) {
    // The fixed seed 42 makes the 20000 strings identical on every run, so any failure reproduces.
    std::mt19937 rng(42);
    // Digits, colons, brackets, dots and a few stray characters make many strings land near a
    // valid address, reaching the parsers' edge cases.
    const std::string alphabet = "0123456789:[]./abcxyz-_ %";
    // Lengths run from 0 to 24 inclusive, so the empty string is tried as well.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), size(0, 24);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        for (std::size_t i = size(rng); i > 0; --i) text += alphabet[pick(rng)];
        std::string error, why;
        // Even and odd rounds alternate hostOptional, so both modes see the same kind of text.
        const auto hp = parseHostPort(text, 10110, error, n % 2 == 0);
        if (hp) {
            EXPECT_TRUE(hp->port >= 1 && hp->port <= 65535) << text;
            EXPECT_FALSE(hp->host.empty()) << text;
        } else {
            EXPECT_FALSE(error.empty()) << text;
        }
        // The same text is also fed to the MQTT and UDP stream-source parsers. The only property
        // checked there is that a refusal gives a reason.
        if (!parseMqttUrl("mqtt://" + text, why)) {
            EXPECT_FALSE(why.empty()) << text;
        }
        // Clearing why keeps a reason left by parseMqttUrl from passing the check on
        // parseStreamSource.
        why.clear();
        if (!parseStreamSource("udp:" + text, 48000, why)) {
            EXPECT_FALSE(why.empty()) << text;
        }
    }
}

TEST(MqttAddress, HostPortAndTopic) {
    std::string error;
    // The trailing slash is expected to be dropped from the topic.
    auto t = parseMqttUrl("mqtt://broker.lan:1884/coast/station1/", error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->host, "broker.lan");
    EXPECT_EQ(t->port, 1884);
    EXPECT_EQ(t->topic, "coast/station1");
    // With neither port nor path given, port 1883 and topic "selvane" are expected.
    t = parseMqttUrl("mqtt://127.0.0.1", error);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->port, 1883);
    EXPECT_EQ(t->topic, "selvane");
    // Refused: another scheme, an empty host, a topic holding the '#' wildcard, and a port that is
    // not a number.
    for (const char* bad : {"http://host/t", "mqtt://:1883/t", "mqtt://host/a/#", "mqtt://h:x"})
        EXPECT_FALSE(parseMqttUrl(bad, error)) << bad;
}

// Opens a blocking IPv4 TCP connection to the loopback port. The 2 s receive time-out lets
// receive() give up instead of hanging when data never comes.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Collects at least n bytes in 256-byte reads. It stops early when recv returns 0 (peer closed) or
// -1 (time-out or error), so a short string means missing data.
std::string receive(int fd, std::size_t n) {
    std::string got;
    char buf[256];
    while (got.size() < n) {
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
}

// The server counts connections on its own schedule. This polls every 5 ms, up to 200 times (about
// 1 s), before asserting the count.
void waitForClients(const TcpBroadcastServer& server, int n) {
    for (int i = 0; i < 200 && server.clients() != n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.clients(), n);
}

TEST(TcpBroadcast, EveryClientGetsTheStreamWhateverItSays) {
    TcpBroadcastServer server("RTCM server");
    std::string error;
    // Port 0 lets the system pick a free port, which server.port() then reports.
    ASSERT_TRUE(server.listen({"127.0.0.1", 0}, error)) << error;
    const int gpsd = connectTo(server.port());
    const int other = connectTo(server.port());
    waitForClients(server, 2);
    // gpsd's DGPSIP client greets the server first; that is no concern of ours.
    const std::string hello = "HELO selvane gpsd 3.22\r\nR\r\n";
    ASSERT_EQ(::send(gpsd, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
    // Both clients must receive the same three bytes whether or not they sent anything first.
    server.broadcast("\x59\x66\x41");
    EXPECT_EQ(receive(gpsd, 3), "\x59\x66\x41");
    EXPECT_EQ(receive(other, 3), "\x59\x66\x41");

    // One client going away leaves the other served.
    ::close(other);
    // The server has to notice the closed socket before the next broadcast, or it would still
    // count two clients.
    waitForClients(server, 1);
    server.broadcast(std::string(100000, '\x40'));
    // flush() waits up to 2000 ms for the queued 100000 bytes to go out before the client reads
    // them.
    server.flush(std::chrono::milliseconds(2000));
    EXPECT_EQ(receive(gpsd, 100000).size(), 100000U);
    ::close(gpsd);
    const std::vector<std::string> notices = server.takeNotices();
    // Notices pile up from the arrivals and the departure; takeNotices hands them over for
    // checking.
    EXPECT_GE(notices.size(), 3U);  // two arrivals, one departure at least

    // The port cannot be had twice.
    TcpBroadcastServer second("RTCM server");
    // The first server still listens on this port, so binding it again must fail, and the error
    // text must contain "in use".
    EXPECT_FALSE(second.listen({"127.0.0.1", server.port()}, error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

TEST(UdpFanoutTest, EachDatagramToEveryDestination) {
    std::vector<int> receivers;
    std::vector<HostPort> where;
    // Two UDP receivers are bound to loopback with port 0. getsockname reads back the port each
    // was given, and that port becomes a destination.
    for (int i = 0; i < 2; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        timeval tv{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        receivers.push_back(fd);
        where.push_back({"127.0.0.1", ntohs(a.sin_port)});
    }
    UdpFanout fanout;
    std::string error;
    ASSERT_TRUE(fanout.open(where, error)) << error;
    // A single send must reach both receivers.
    fanout.send("$CDDSC,20*00\r\n");
    for (int fd : receivers) {
        char buf[64];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Clamping n to 0 makes a failed recv (-1) compare as an empty string rather than being
        // cast to a huge length.
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
                  "$CDDSC,20*00\r\n");
        ::close(fd);
    }
    // The .invalid domain never resolves, so open() must fail when it cannot resolve a
    // destination.
    EXPECT_FALSE(UdpFanout().open({{"no-such-host.invalid", 1}}, error));
}

}  // namespace
}  // namespace selvane::platform
