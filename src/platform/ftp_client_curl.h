#pragma once
// FTP uploads through libcurl: active mode (the server connects back to the
// address of the control connection), binary transfers, one CWD to the whole
// directory when there is one. Every path segment is escaped; the user name
// and the password go to libcurl as options of their own, so they never
// appear in an address, and nothing is printed.
#include "platform/ftp_client.h"

namespace selvane::platform {

class CurlFtpClient final : public FtpClient {
  public:
    CurlFtpClient();
    FtpOutcome upload(const FtpJob& job, const std::function<void()>& sending,
                      const std::atomic<bool>& cancel) override;
};

// The address of the file on the server, without credentials:
// ftp://host:port/dir/segments/name, each segment escaped; an absolute
// directory keeps its leading slash. Exposed for tests.
std::string ftpAddress(const FtpJob& job);

}  // namespace selvane::platform
