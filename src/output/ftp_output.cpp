#include "output/ftp_output.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "output/log_files.h"
#include "platform/files.h"

namespace selvane::output {

namespace {

bool endsWithIgnoringCase(const std::string& s, const char* suffix) {
    const std::string tail(suffix);
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

bool startsWithIgnoringCase(const std::string& s, const char* prefix) {
    const std::string head(prefix);
    if (s.size() < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != head[i]) return false;
    return true;
}

bool hostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool addressCharacter(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

std::optional<int> parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

std::string withPath(const char* format, int code, const std::string& path) {
    std::vector<char> text(path.size() + 96);
    std::snprintf(text.data(), text.size(), format, code, path.c_str());
    return text.data();
}

}  // namespace

std::optional<FtpServer> parseFtpServer(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    std::string s = text.substr(first, last - first + 1);
    FtpServer server;
    if (startsWithIgnoringCase(s, "ftps://")) {
        server.tls = true;
        s.erase(0, 7);
    } else if (startsWithIgnoringCase(s, "ftp://")) {
        s.erase(0, 6);
    }
    if (!s.empty() && s.back() == '/') s.pop_back();
    std::string portText;
    if (!s.empty() && s.front() == '[') {
        const std::size_t close = s.find(']');
        if (close == std::string::npos || close < 2) return std::nullopt;
        for (std::size_t i = 1; i < close; ++i)
            if (!addressCharacter(s[i])) return std::nullopt;
        server.host = s.substr(0, close + 1);
        if (close + 1 < s.size()) {
            if (s[close + 1] != ':') return std::nullopt;
            portText = s.substr(close + 2);
            if (portText.empty()) return std::nullopt;
        }
    } else {
        const std::size_t colon = s.find(':');
        server.host = s.substr(0, colon);
        if (colon != std::string::npos) {
            portText = s.substr(colon + 1);
            if (portText.empty()) return std::nullopt;
        }
        if (server.host.empty()) return std::nullopt;
        for (char c : server.host)
            if (!hostCharacter(c)) return std::nullopt;
    }
    if (!portText.empty()) {
        auto port = parsePort(portText);
        if (!port) return std::nullopt;
        server.port = *port;
    }
    return server;
}

bool isPlainOutputName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
    }
    return !endsWithIgnoringCase(name, ".log") && !endsWithIgnoringCase(name, ".wav");
}

std::string ftpOutcomeTitle(const platform::FtpOutcome& outcome, const std::string& localPath) {
    if (outcome.ok) return FtpOutput::kComplete;
    switch (outcome.failedAt) {
        case platform::FtpStep::Session:
            return withPath("Error %d in opening Internet session", outcome.code, "");
        case platform::FtpStep::Connect:
            return withPath("Error %d in connecting to FTP server", outcome.code, "");
        case platform::FtpStep::Directory:
            return withPath("Error %d in setting FTP directory", outcome.code, "");
        case platform::FtpStep::LocalFile:
            return withPath("Error %d in reading file %s", outcome.code, localPath);
        case platform::FtpStep::Send:
            break;
    }
    return withPath("Error %d in sending file %s to server", outcome.code, localPath);
}

FtpOutput::~FtpOutput() {
    worker_.cancel();
    worker_.wait();
}

std::string FtpOutput::inLogFolder(const std::string& name) const {
    return withTrailingSeparator(settings_.LogDirectory) + name;
}

void FtpOutput::uploadCurrentMessages(const core::MessageStore& store) {
    if (!isPlainOutputName(settings_.FTPfile)) {
        ui_.setTitle("FTP text file name refused: " + settings_.FTPfile);
        return;
    }
    // A transfer still running keeps reading the file it opened: the new
    // one replaces it whole.
    const std::string path = inLogFolder(settings_.FTPfile);
    if (int error = platform::replaceFile(path, store.currentMessagesText()); error != 0) {
        ui_.setTitle(withPath("Error %d in writing file %s", error, path));
        return;
    }
    upload(path, settings_.FTPfile);
}

void FtpOutput::upload(const std::string& localPath, const std::string& remoteName) {
    ui_.setTitle(kPreparing);
    if (busy_) return;
    const std::optional<FtpServer> server = parseFtpServer(settings_.FTPserver);
    if (!server) {
        platform::FtpOutcome bad;
        bad.failedAt = platform::FtpStep::Connect;
        bad.code = platform::FtpOutcome::kBadAddress;
        ui_.setTitle(ftpOutcomeTitle(bad, localPath));
        return;
    }
    platform::FtpJob job;
    job.host = server->host;
    job.port = server->port;
    job.tls = server->tls;
    job.username = settings_.FTPusername;
    job.password = settings_.FTPpassword;
    job.directory = settings_.FTPdirectory;
    job.localPath = localPath;
    job.remoteName = remoteName;
    job.timeouts = timeouts_;
    auto sending = [this] { queue_.post([this] { ui_.setTitle(kStarting); }); };
    auto done = [this, localPath](platform::FtpOutcome outcome) {
        queue_.post([this, outcome, localPath] {
            ui_.setTitle(ftpOutcomeTitle(outcome, localPath));
            busy_ = false;
        });
    };
    busy_ = worker_.start(std::move(job), sending, done);
}

bool FtpOutput::takeChartUploadRequest() {
    const bool requested = chartRequest_;
    chartRequest_ = false;
    return requested;
}

std::string FtpOutput::chartImagePath() const {
    return isPlainOutputName(settings_.FTPimage) ? inLogFolder(settings_.FTPimage) : std::string();
}

void FtpOutput::uploadChartImage() {
    if (!isPlainOutputName(settings_.FTPimage)) {
        ui_.setTitle("FTP image file name refused: " + settings_.FTPimage);
        return;
    }
    upload(inLogFolder(settings_.FTPimage), settings_.FTPimage);
}

void FtpOutput::finish() {
    worker_.wait();
    queue_.drain();
}

}  // namespace selvane::output
