#include "dsc/itu_lookup.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "dsc/ship_database.h"

namespace selvane::dsc {

namespace {

// A real answer is some tens of kilobytes; anything far larger is not one.
constexpr std::size_t kMaxPageBytes = std::size_t{8} << 20;
constexpr const char* kCellMarker = "<td data-target=";
constexpr const char* kUserAgent = "Selvane/0.1 (ship-station look-up)";

struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlStringDeleter {
    void operator()(char* s) const { curl_free(s); }
};

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct PageBuffer {
    std::string text;
};

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* page = static_cast<PageBuffer*>(user);
    const std::size_t bytes = size * count;
    if (page->text.size() + bytes > kMaxPageBytes) return 0;  // aborts the transfer
    page->text.append(data, bytes);
    return bytes;
}

std::string padOrCut(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::string collapseSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    return out;
}

bool isNineDigits(const std::string& s) {
    return s.size() == 9 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of the hidden form field "Breadcrumb" of the search form, which
// the site expects back with the query; empty when the page has none.
std::string breadcrumbToken(const std::string& page) {
    const std::size_t name = page.find("name=\"Breadcrumb\"");
    if (name == std::string::npos) return "";
    const std::size_t tagStart = page.rfind('<', name);
    const std::size_t tagEnd = page.find('>', name);
    if (tagStart == std::string::npos || tagEnd == std::string::npos) return "";
    const std::string tag = page.substr(tagStart, tagEnd - tagStart);
    const std::size_t value = tag.find("value=\"");
    if (value == std::string::npos) return "";
    const std::size_t start = value + 7;
    const std::size_t end = tag.find('"', start);
    if (end == std::string::npos) return "";
    return tag.substr(start, end - start);
}

std::string formEscape(CURL* curl, const std::string& value) {
    std::unique_ptr<char, CurlStringDeleter> escaped(
        curl_easy_escape(curl, value.c_str(), static_cast<int>(value.size())));
    return escaped ? std::string(escaped.get()) : std::string();
}

int abortWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// One request on the shared handle (its cookies carry over): the body when a
// successful answer arrived before the deadline.
std::optional<std::string> transfer(CURL* curl, const std::string& address,
                                    const std::string* postFields,
                                    std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    const auto remaining = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (remaining.count() <= 0) return std::nullopt;

    PageBuffer page;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page);
    if (postFields) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postFields->size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, postFields->c_str());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (curl_easy_perform(curl) != CURLE_OK) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) return std::nullopt;
    return std::move(page.text);
}

}  // namespace

std::vector<std::string> parseItuResponse(std::istream& page) {
    std::vector<std::string> values;
    std::string line;
    while (values.size() < 2 && std::getline(page, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t marker = line.find(kCellMarker);
        if (marker == std::string::npos) continue;
        const std::size_t open = line.find('>', marker);
        if (open == std::string::npos) continue;
        const std::size_t close = line.find('<', open + 1);
        std::string value = line.substr(
            open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        // The page is foreign input that ends up in every log and display
        // line: no control characters get through.
        for (char& c : value) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) c = ' ';
        }
        values.push_back(std::move(value));
    }
    return values;
}

std::string shipCacheLine(const std::string& mmsi, const std::string& name,
                          const std::string& callSign) {
    return padOrCut(mmsi, 9) + "," + padOrCut(name, 20) + "," + padOrCut(callSign, 7);
}

std::optional<std::string> fetchItuPage(const std::string& address, const std::string& mmsi,
                                        std::chrono::milliseconds timeLimit,
                                        const std::atomic<bool>* cancel) {
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    initialiseCurlOnce();
    CurlHandle curl(curl_easy_init());
    if (!curl) return std::nullopt;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // session cookies, kept in memory
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    if (cancel) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    // The search form first: the site hands out a session and a token that
    // the query must carry. A form that does not come is no reason to stop;
    // the query alone may still be answered.
    std::string token;
    if (auto form = transfer(c, address, nullptr, deadline)) token = breadcrumbToken(*form);

    std::string fields =
        "viewCommand=Search&Search.MaritimeMobileServiceIdentity=" + formEscape(c, mmsi);
    if (!token.empty()) fields += "&Breadcrumb=" + formEscape(c, token);
    return transfer(c, address, &fields, deadline);
}

ItuLookup::ItuLookup(const core::Settings& settings, core::MessageStore& store,
                     platform::UserInterface& ui, FloatingRewrite floating,
                     std::string searchAddress, std::chrono::milliseconds timeLimit)
    : settings_(settings),
      store_(store),
      ui_(ui),
      floating_(std::move(floating)),
      address_(std::move(searchAddress)),
      timeLimit_(timeLimit) {}

ItuLookup::Outcome ItuLookup::lookUp(const std::string& mmsi) {
    // Only a right-clicked run of nine digits comes here; anything else
    // would rewrite the stored lines at random.
    if (!isNineDigits(mmsi)) return {};
    return apply(mmsi, fetchItuPage(address_, mmsi, timeLimit_));
}

ItuLookup::Outcome ItuLookup::apply(const std::string& mmsi,
                                    const std::optional<std::string>& page) {
    Outcome outcome;
    if (!isNineDigits(mmsi)) return outcome;
    if (!page) {
        // No page is no verdict: marking the ship as unknown would stop
        // every later look-up of it.
        outcome.kind = Outcome::Kind::NoAnswer;
        ui_.messageBox(kItuNoAnswer);
        return outcome;
    }

    const std::string responsePath = settings_.LogDirectory + "ituresp.txt";
    const std::string cachePath = settings_.LogDirectory + "shipid.txt";
    std::remove(responsePath.c_str());  // a stale answer must not pass for this one

    std::vector<std::string> values;
    {
        bool written = false;
        {
            std::ofstream out(responsePath, std::ios::binary | std::ios::trunc);
            out.write(page->data(), static_cast<std::streamsize>(page->size()));
            written = static_cast<bool>(out);
        }
        if (written) {
            std::ifstream in(responsePath, std::ios::binary);
            values = parseItuResponse(in);
        } else {
            // An unwritable log directory costs the trace file, not the answer.
            std::istringstream in(*page);
            values = parseItuResponse(in);
        }
        std::remove(responsePath.c_str());
    }

    if (!values.empty()) {
        outcome.kind = Outcome::Kind::Found;
        outcome.name = values[0];
        outcome.callSign = values.size() > 1 ? values[1] : "";
        appendDatabaseLine(cachePath, shipCacheLine(mmsi, outcome.name, outcome.callSign));
        outcome.replacement = collapseSpaces(outcome.name + "," + outcome.callSign);
        store_.replaceEverywhere(mmsi, outcome.replacement);
        if (floating_) floating_(mmsi, outcome.replacement);
        ui_.messageBox(mmsi + ": " + outcome.replacement);
    } else {
        outcome.kind = Outcome::Kind::NotFound;
        ui_.messageBox(kItuNotFound);
        outcome.replacement = "?" + mmsi;
        store_.replaceEverywhere(mmsi, outcome.replacement);
        appendDatabaseLine(cachePath, shipCacheLine(mmsi, outcome.replacement, ""));
    }
    ui_.requestRedraw();
    return outcome;
}

AsyncItuLookup::~AsyncItuLookup() {
    if (job_) job_->cancel = true;
    if (worker_ && worker_->joinable()) worker_->join();
}

bool AsyncItuLookup::start(const std::string& mmsi) {
    if (running_ || !isNineDigits(mmsi)) return false;
    if (worker_ && worker_->joinable()) worker_->join();  // finished already
    job_ = std::make_shared<Job>();
    job_->mmsi = mmsi;
    worker_ = std::make_unique<std::thread>(
        [job = job_, address = lookup_.searchAddress(), limit = lookup_.timeLimit()] {
            job->page = fetchItuPage(address, job->mmsi, limit, &job->cancel);
            job->done.store(true, std::memory_order_release);
        });
    running_ = true;
    return true;
}

std::optional<ItuLookup::Outcome> AsyncItuLookup::poll() {
    if (!running_ || !job_->done.load(std::memory_order_acquire)) return std::nullopt;
    worker_->join();
    running_ = false;
    return lookup_.apply(job_->mmsi, job_->page);
}

}  // namespace selvane::dsc
