#include "output/udp_output.h"

#include <cstdio>

namespace selvane::output {

namespace {

constexpr const char* kNoLocalPort = "Please enter a local port number";
constexpr const char* kNoSocket = "Please create socket first.";
constexpr const char* kNoAddress = "Please Type the remote address to Send to";

std::string formatted(const char* format, int code) {
    char text[128];
    std::snprintf(text, sizeof text, format, code);
    return text;
}

}  // namespace

std::string datagramBytes(const std::string& sourceIdent, const std::string& formalLine) {
    std::string bytes = sourceIdent + ";" + formalLine + "\n";
    bytes.push_back('\0');
    return bytes;
}

bool UdpOutput::ensureSocket() {
    if (settings_.UdpFlag == 0 || socket_) return true;
    const int port = settings_.UdpSourcePort;
    if (port <= 0 || port > 65535) {
        ui_.messageBox(kNoLocalPort, platform::BoxKind::Error);
        return false;
    }
    int error = 0;
    std::unique_ptr<platform::DatagramSocket> socket = sockets_.bind(port, error);
    if (!socket) {
        ui_.messageBox(formatted("Failed to create UDP socket: %d! Close and restart app.", error),
                       platform::BoxKind::Error);
        return false;
    }
    if (int e = socket->setBroadcast(true); e != 0) {
        ui_.messageBox(formatted("SetSockOpt failed to set SO_BROADCAST:% d", e),
                       platform::BoxKind::Error);
        return true;
    }
    bool on = false;
    if (int e = socket->broadcast(on); e != 0 || !on) {
        ui_.messageBox(formatted("GetSockOpt failed to get SO_BROADCAST:% d", e),
                       platform::BoxKind::Error);
        return true;
    }
    socket_ = std::move(socket);
    pending_.clear();
    sentBytes_ = totalBytes_ = 0;
    reportedNoSocket_ = reportedNoAddress_ = false;
    return true;
}

void UdpOutput::closeSocket() {
    socket_.reset();
    pending_.clear();
    sentBytes_ = totalBytes_ = 0;
    reportedNoSocket_ = reportedNoAddress_ = false;
}

void UdpOutput::reportOnce(bool& reported, const char* text) {
    if (reported) return;
    reported = true;
    ui_.setTitle(text);
}

void UdpOutput::sendDatagram(const std::string& formalLine) {
    if (!socket_) {
        reportOnce(reportedNoSocket_, kNoSocket);
        return;
    }
    if (settings_.UdpDestIP.empty()) {
        reportOnce(reportedNoAddress_, kNoAddress);
        return;
    }
    // A new datagram replaces one still pending.
    pending_ = datagramBytes(settings_.UdpSourceIdent, formalLine);
    sentBytes_ = 0;
    totalBytes_ = static_cast<std::uint32_t>(pending_.size());
    sendLoop();
}

void UdpOutput::sendLoop() {
    while (socket_ && sentBytes_ < totalBytes_) {
        const platform::SendResult r =
            socket_->sendTo(settings_.UdpDestIP, settings_.UdpDestPort,
                            pending_.data() + sentBytes_, totalBytes_ - sentBytes_);
        if (r.wouldBlock) return;  // the rest goes when the socket can send again
        if (r.error != 0 || r.sent <= 0) {
            // The datagram is dropped: no notice of the socket brings it back.
            ui_.setTitle(formatted("Server Socket failed to send: %d", r.error));
            sentBytes_ = totalBytes_ = 0;
            pending_.clear();
            return;
        }
        sentBytes_ += static_cast<std::uint32_t>(r.sent);
    }
    if (sentBytes_ == totalBytes_) {
        sentBytes_ = totalBytes_ = 0;
        pending_.clear();
    }
}

void UdpOutput::service() {
    if (socket_ && totalBytes_ > 0 && socket_->writable()) sendLoop();
}

void UdpOutput::settingsChanged(bool processing) {
    closeSocket();
    if (processing && settings_.UdpFlag != 0) ensureSocket();
}

}  // namespace selvane::output
