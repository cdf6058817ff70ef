#include "platform/ftp_client_curl.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace selvane::platform {

namespace {

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string escaped(const std::string& segment) {
    std::string out;
    static const char* kHex = "0123456789ABCDEF";
    for (char c : segment) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

// What the session is doing, followed through the commands libcurl sends
// (their first word only: the password is never looked at or kept).
struct Session {
    std::FILE* file = nullptr;
    const std::function<void()>* sending = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool started = false;
    FtpStep step = FtpStep::Connect;
};

size_t readFile(char* buffer, size_t size, size_t count, void* user) {
    auto* s = static_cast<Session*>(user);
    if (!s->started) {
        s->started = true;
        if (s->sending && *s->sending) (*s->sending)();
    }
    const size_t n = std::fread(buffer, size, count, s->file);
    if (n == 0 && std::ferror(s->file)) return CURL_READFUNC_ABORT;
    return n;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* s = static_cast<Session*>(user);
    return s->cancel && s->cancel->load() ? 1 : 0;
}

bool startsWith(const char* data, size_t size, const char* word) {
    const size_t n = std::strlen(word);
    return size >= n && std::memcmp(data, word, n) == 0;
}

int followCommands(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_OUT) return 0;
    auto* s = static_cast<Session*>(user);
    if (startsWith(data, size, "CWD "))
        s->step = FtpStep::Directory;
    else if (startsWith(data, size, "EPRT") || startsWith(data, size, "PORT") ||
             startsWith(data, size, "TYPE") || startsWith(data, size, "STOR"))
        s->step = FtpStep::Send;
    return 0;
}

}  // namespace

std::string ftpAddress(const FtpJob& job) {
    std::string address = "ftp://" + job.host + ":" + std::to_string(job.port) + "/";
    std::string dir = job.directory;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!dir.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = dir.find('/', start);
            address += escaped(dir.substr(start, slash - start));
            if (slash == std::string::npos) break;
            address += '/';
            start = slash + 1;
        }
        if (dir != "/") address += '/';
    }
    return address + escaped(job.remoteName);
}

CurlFtpClient::CurlFtpClient() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

FtpOutcome CurlFtpClient::upload(const FtpJob& job, const std::function<void()>& sending,
                                 const std::atomic<bool>& cancel) {
    FtpOutcome out;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(job.localPath.c_str(), "rb"));
    if (!file) {
        out.failedAt = FtpStep::LocalFile;
        out.code = errno;
        return out;
    }
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        out.failedAt = FtpStep::Session;
        out.code = CURLE_FAILED_INIT;
        return out;
    }
    CURL* c = handle.get();
    Session session;
    session.file = file.get();
    session.sending = &sending;
    session.cancel = &cancel;

    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    std::rewind(file.get());

    const std::string address = ftpAddress(job);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    // "." and ".." in the directory are the server's to interpret.
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_USERNAME, job.username.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, job.password.c_str());
    if (job.tls) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readFile);
    curl_easy_setopt(c, CURLOPT_READDATA, &session);
    if (size >= 0) curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, job.timeouts.connectSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, job.timeouts.responseSeconds);
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, job.timeouts.responseSeconds * 1000L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, job.timeouts.stallSeconds);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &session);
    // The command trace tells which step failed; it goes nowhere else.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, followCommands);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &session);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);

    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_OK) {
        out.ok = true;
        return out;
    }
    out.code = static_cast<int>(result);
    out.failedAt = session.started ? FtpStep::Send : session.step;
    return out;
}

}  // namespace selvane::platform
