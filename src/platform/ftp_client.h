#pragma once
// Uploading one file to an FTP server, and the worker thread that does it
// away from the program's thread.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace selvane::platform {

struct FtpTimeouts {
    long connectSeconds = 20;   // to open the control connection
    long responseSeconds = 30;  // for each server reply and its connection back
    long stallSeconds = 30;     // a transfer below 1 byte/s for this long ends
};

struct FtpJob {
    std::string host;  // a name or an address; IPv6 in brackets
    int port = 21;
    bool tls = false;  // TLS required on both connections (AUTH TLS)
    std::string username;
    std::string password;   // given to the client on its own, never in an address
    std::string directory;  // changed to first when not empty
    std::string localPath;
    std::string remoteName;
    FtpTimeouts timeouts;
};

// The step of a session that failed: opening the client session, connecting
// and logging in, changing the directory, reading the local file, sending it.
enum class FtpStep { Session, Connect, Directory, LocalFile, Send };

struct FtpOutcome {
    // The client's code for a server address it cannot use.
    static constexpr int kBadAddress = 3;

    bool ok = false;
    FtpStep failedAt = FtpStep::Send;
    int code = 0;  // the client's error code (errno for the local file)
};

class FtpClient {
  public:
    virtual ~FtpClient() = default;
    // Active mode, binary. Blocks until done; `sending` is called once when
    // the file's bytes start to flow; `cancel` ends the session early.
    virtual FtpOutcome upload(const FtpJob& job, const std::function<void()>& sending,
                              const std::atomic<bool>& cancel) = 0;
};

// One upload at a time on a thread of its own. The callbacks run on that
// thread; the caller posts what the program's thread must see.
class FtpWorker {
  public:
    explicit FtpWorker(FtpClient& client) : client_(client) {}
    // Cancels an upload in progress and waits for its thread.
    ~FtpWorker();
    FtpWorker(const FtpWorker&) = delete;
    FtpWorker& operator=(const FtpWorker&) = delete;

    // False (and nothing started) while an upload runs.
    bool start(FtpJob job, std::function<void()> sending, std::function<void(FtpOutcome)> done);
    bool busy() const { return busy_.load(std::memory_order_acquire); }
    // Until the upload in progress, if any, has ended.
    void wait();
    void cancel() { cancel_.store(true); }

  private:
    FtpClient& client_;
    std::thread thread_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancel_{false};
};

}  // namespace selvane::platform
