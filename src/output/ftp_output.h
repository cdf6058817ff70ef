#pragma once
// Periodic FTP upload of the current-messages file and of the chart image.
//
// The transfer runs on the FTP worker's thread, so an unreachable server
// never holds up the processing cycle; the busy flag lets one transfer run at
// a time. The worker's titles are posted back and shown on the program's
// thread when it drains its queue. Errors only change the title.
#include <optional>
#include <string>

#include "core/message_store.h"
#include "core/settings.h"
#include "platform/ftp_client.h"
#include "platform/main_thread_queue.h"
#include "platform/ui.h"

namespace selvane::output {

// FTPserver: "host", "host:port", "[v6 address]:port", each optionally after
// "ftp://", or after "ftps://" to require TLS (AUTH TLS on the usual port).
struct FtpServer {
    std::string host;
    int port = 21;
    bool tls = false;
};
std::optional<FtpServer> parseFtpServer(const std::string& text);

// A file name that may be written into the log folder: a plain name (no
// folder part, not "." or "..", no control characters) that is not one of
// the program's logs or recordings (".log", ".wav"), which it would truncate.
bool isPlainOutputName(const std::string& name);

// The title for the end of a transfer.
std::string ftpOutcomeTitle(const platform::FtpOutcome& outcome, const std::string& localPath);

class FtpOutput {
  public:
    static constexpr const char* kPreparing = "Selvane - preparing FTP transfer of image";
    static constexpr const char* kStarting = "Selvane - FTP transfer starting";
    static constexpr const char* kComplete = "Selvane - FTP transfer complete";

    FtpOutput(const core::Settings& settings, platform::UserInterface& ui,
              platform::FtpWorker& worker, platform::MainThreadQueue& queue)
        : settings_(settings), ui_(ui), worker_(worker), queue_(queue) {}
    // A transfer in progress is ended first: its results refer to this.
    ~FtpOutput();
    FtpOutput(const FtpOutput&) = delete;
    FtpOutput& operator=(const FtpOutput&) = delete;

    // The periodic step in the message view: the current-messages file is
    // written whole (or not at all) and then uploaded; a file that could not
    // be written is not uploaded.
    void uploadCurrentMessages(const core::MessageStore& store);
    // A file of the log folder, uploaded under the same name.
    void upload(const std::string& localPath, const std::string& remoteName);

    // The periodic step in the chart view asks the view for the image; the
    // view takes the request at its next paint, saves LogDirectory + FTPimage
    // and calls uploadChartImage().
    void requestChartUpload() { chartRequest_ = true; }
    bool takeChartUploadRequest();
    void uploadChartImage();
    // Where the view saves the chart image; empty when FTPimage is refused.
    std::string chartImagePath() const;

    bool busy() const { return busy_; }
    void setTimeouts(const platform::FtpTimeouts& t) { timeouts_ = t; }
    // Waits for a transfer in progress and shows its titles (end of a run).
    void finish();

  private:
    std::string inLogFolder(const std::string& name) const;

    const core::Settings& settings_;
    platform::UserInterface& ui_;
    platform::FtpWorker& worker_;
    platform::MainThreadQueue& queue_;
    platform::FtpTimeouts timeouts_;
    bool busy_ = false;
    bool chartRequest_ = false;
};

}  // namespace selvane::output
