#include "platform/ftp_client.h"

namespace selvane::platform {

FtpWorker::~FtpWorker() {
    cancel();
    wait();
}

bool FtpWorker::start(FtpJob job, std::function<void()> sending,
                      std::function<void(FtpOutcome)> done) {
    if (busy()) return false;
    if (thread_.joinable()) thread_.join();  // the previous upload has ended
    cancel_.store(false);
    busy_.store(true, std::memory_order_release);
    thread_ = std::thread(
        [this, job = std::move(job), sending = std::move(sending), done = std::move(done)] {
            FtpOutcome outcome = client_.upload(job, sending, cancel_);
            busy_.store(false, std::memory_order_release);
            if (done) done(outcome);
        });
    return true;
}

void FtpWorker::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace selvane::platform
