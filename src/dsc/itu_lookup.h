#pragma once
// On-demand look-up of a ship's name and call sign on the ITU's public
// ship-station search. The page for the MMSI is fetched over HTTP(S), kept in
// "ituresp.txt" in the log directory while it is read, and the answer cached
// in "shipid.txt". The MMSI is then replaced by the name in every stored
// message line; an MMSI the search does not know is marked with "?".
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <istream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/message_store.h"
#include "core/settings.h"
#include "platform/ui.h"

namespace selvane::dsc {

// The search page; an MMSI query is posted to it as the page's own form does.
inline constexpr const char* kDefaultItuSearchAddress =
    "https://www.itu.int/mmsapp/ShipStation/list";
inline constexpr std::chrono::milliseconds kDefaultItuTimeLimit{15000};
inline constexpr const char* kItuNotFound = "MMSI not found in ITU database";
inline constexpr const char* kItuNoAnswer =
    "No answer from the ITU ship-station search. Nothing was changed; try again later.";

// The first two values of table cells "<td data-target=...>" in the page text,
// at most one per line: the name, then the call sign.
std::vector<std::string> parseItuResponse(std::istream& page);

// "shipid.txt" line: MMSI in 9 characters, ",", name in 20, ",", call sign in
// 7, each padded with spaces or cut.
std::string shipCacheLine(const std::string& mmsi, const std::string& name,
                          const std::string& callSign);

// Fetches the search answer for an MMSI: the page text, or nothing when no
// page arrived within the time limit (or `cancel` was set). Two requests
// share the limit: the search form (for its session token) and the posted
// query. Safe on any thread.
std::optional<std::string> fetchItuPage(const std::string& address, const std::string& mmsi,
                                        std::chrono::milliseconds timeLimit,
                                        const std::atomic<bool>* cancel = nullptr);

class ItuLookup {
  public:
    // Rewrites the floating window's latest and previous lines: every
    // occurrence of from becomes to.
    using FloatingRewrite = std::function<void(const std::string& from, const std::string& to)>;

    struct Outcome {
        // Found: the name replaces the MMSI. NotFound: the search answered
        // without a ship; the MMSI is marked "?" and remembered as failed.
        // NoAnswer: no page came (network, time limit); nothing changes, so
        // a later right-click tries again.
        enum class Kind { Found, NotFound, NoAnswer, NotAnMmsi };
        Kind kind = Kind::NotAnMmsi;
        std::string name;
        std::string callSign;
        std::string replacement;  // what the MMSI became in the stored lines
    };

    ItuLookup(const core::Settings& settings, core::MessageStore& store,
              platform::UserInterface& ui, FloatingRewrite floating = {},
              std::string searchAddress = kDefaultItuSearchAddress,
              std::chrono::milliseconds timeLimit = kDefaultItuTimeLimit);

    // Fetches and applies; blocks for at most the time limit (plus file work).
    Outcome lookUp(const std::string& mmsi);
    // What a fetched page (or none) means for the MMSI: the stored lines,
    // the cache and the message box. On the program's thread.
    Outcome apply(const std::string& mmsi, const std::optional<std::string>& page);

    void setSearchAddress(std::string address) { address_ = std::move(address); }
    const std::string& searchAddress() const { return address_; }
    std::chrono::milliseconds timeLimit() const { return timeLimit_; }

  private:
    const core::Settings& settings_;
    core::MessageStore& store_;
    platform::UserInterface& ui_;
    FloatingRewrite floating_;
    std::string address_;
    std::chrono::milliseconds timeLimit_;
};

// The look-up without the wait: the page is fetched on a worker thread while
// the processing cycle and the drawing go on; poll() on the program's thread
// applies it once it has come. One look-up at a time.
class AsyncItuLookup {
  public:
    explicit AsyncItuLookup(ItuLookup& lookup) : lookup_(lookup) {}
    // Cancels a look-up still under way and waits for its thread.
    ~AsyncItuLookup();
    AsyncItuLookup(const AsyncItuLookup&) = delete;
    AsyncItuLookup& operator=(const AsyncItuLookup&) = delete;

    // False, doing nothing, while another look-up runs or for anything but
    // nine digits.
    bool start(const std::string& mmsi);
    bool busy() const { return running_; }
    // The outcome of a finished look-up, applied; nothing while none has
    // finished.
    std::optional<ItuLookup::Outcome> poll();

  private:
    struct Job {
        std::string mmsi;
        std::atomic<bool> done{false};
        std::atomic<bool> cancel{false};
        std::optional<std::string> page;  // written by the worker before done
    };
    ItuLookup& lookup_;
    std::shared_ptr<Job> job_;
    std::unique_ptr<std::thread> worker_;
    bool running_ = false;
};

}  // namespace selvane::dsc
