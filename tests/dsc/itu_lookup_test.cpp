#include "dsc/itu_lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dsc/mmsi_selection.h"
#include "dsc/ship_database.h"
#include "platform/fakes/fake_ui.h"

namespace selvane::dsc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string page(const char* name) {
    std::string text = readFile(fs::path(SELVANE_TEST_DATA_DIR) / "itu" / name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// A one-connection-at-a-time HTTP server on 127.0.0.1 that plays the search
// site: the form on GET, the answer on POST; or one that stalls, or one that
// answers with noise.
class FakeSearchSite {
  public:
    enum class Mode { Answer, StallEverything, StallQuery, Noise };

    FakeSearchSite(Mode mode, std::string answer, std::chrono::milliseconds formDelay = 0ms)
        : mode_(mode),
          form_(page("search_form.html")),
          answer_(std::move(answer)),
          formDelay_(formDelay) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 8) != 0 || ::pipe(wake_) != 0) {
            ADD_FAILURE() << "test server could not start";
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeSearchSite() {
        if (thread_.joinable()) {
            [[maybe_unused]] auto n = ::write(wake_[1], "x", 1);
            thread_.join();
        }
        ::close(listen_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    std::string address() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/mmsapp/ShipStation/list";
    }
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

  private:
    // Waits for fd to be readable; false when the server is told to stop or
    // the wait times out.
    bool waitReadable(int fd, int timeoutMs) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) <= 0) return false;
        return (fds[1].revents & POLLIN) == 0;
    }
    bool pause(std::chrono::milliseconds d) {
        pollfd fd{wake_[0], POLLIN, 0};
        return ::poll(&fd, 1, static_cast<int>(d.count())) == 0;
    }

    // The request line, headers and body, or empty when none came.
    std::string readRequest(int conn) {
        std::string data;
        char buf[4096];
        std::size_t bodyStart = std::string::npos;
        std::size_t length = 0;
        while (true) {
            if (bodyStart == std::string::npos) {
                bodyStart = data.find("\r\n\r\n");
                if (bodyStart != std::string::npos) {
                    bodyStart += 4;
                    const std::size_t cl = data.find("Content-Length: ");
                    if (cl != std::string::npos && cl < bodyStart)
                        length = std::stoul(data.substr(cl + 16));
                }
            }
            if (bodyStart != std::string::npos && data.size() >= bodyStart + length) return data;
            if (!waitReadable(conn, 5000)) return "";
            const ssize_t n = ::read(conn, buf, sizeof buf);
            if (n <= 0) return "";
            data.append(buf, static_cast<std::size_t>(n));
        }
    }

    void reply(int conn, const std::string& body) {
        std::string response =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        std::size_t sent = 0;
        while (sent < response.size()) {
            const ssize_t n =
                ::send(conn, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    void serve() {
        std::mt19937 rng(3);
        while (waitReadable(listen_, -1)) {
            const int conn = ::accept(listen_, nullptr, nullptr);
            if (conn < 0) continue;
            const std::string request = readRequest(conn);
            const bool post = request.rfind("POST ", 0) == 0;
            if (!request.empty()) {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            bool stalled = mode_ == Mode::StallEverything || (mode_ == Mode::StallQuery && post);
            if (stalled) {
                // Answers after 20 s, or never when the test ends first.
                if (pause(20s)) reply(conn, post ? answer_ : form_);
            } else if (mode_ == Mode::Noise) {
                std::string noise(3000, '\0');
                for (char& c : noise) c = static_cast<char>(rng() & 0xFF);
                [[maybe_unused]] auto n = ::send(conn, noise.data(), noise.size(), MSG_NOSIGNAL);
            } else if (!request.empty()) {
                if (!post && !pause(formDelay_)) {
                    ::close(conn);
                    return;
                }
                reply(conn, post ? answer_ : form_);
            }
            ::close(conn);
        }
    }

    Mode mode_;
    std::string form_;
    std::string answer_;
    std::chrono::milliseconds formDelay_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

class ItuLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "selvane-itu-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        logs_ = tmpl;
        settings_.LogDirectory = logs_.string() + "/";
        settings_.ShipInfoDirectory = logs_.string() + "/";
        // Three stored lines name the ship; one names another station.
        for (const char* text : {"24-01-02 10:11:12 SHIP 235012345 to 002320001 routine",
                                 "24-01-02 10:12:00 COAST 002320001 to 235012345 ack",
                                 "24-01-02 10:13:00 SHIP 211234560 to 002320001",
                                 "24-01-02 10:14:00 SHIP 235012345 pos 235012345"}) {
            store_.currentLine() = text;
            store_.commit(core::MessageStore::Layout::NewestOnTop);
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(logs_, ec);
    }

    ItuLookup makeLookup(const std::string& address, std::chrono::milliseconds limit = 5000ms) {
        return ItuLookup(
            settings_, store_, ui_,
            [this](const std::string& from, const std::string& to) {
                floatingRewrites_.push_back(from + "=>" + to);
            },
            address, limit);
    }

    int linesHolding(const std::string& text) const {
        int n = 0;
        for (int i = 0; i < core::MessageStore::kLines; ++i)
            if (store_.slot(i).find(text) != std::string::npos) ++n;
        return n;
    }

    // The marked lines and the cache entry of an MMSI the search did not
    // know, plus the message box.
    void expectNotFoundMarking(const ItuLookup::Outcome& outcome) {
        EXPECT_EQ(outcome.kind, Kind::NotFound);
        EXPECT_EQ(ui_.boxes, std::vector<std::string>{"MMSI not found in ITU database"});
        EXPECT_EQ(linesHolding("?235012345"), 3);
        EXPECT_EQ(store_.lineAtAge(0), "24-01-02 10:14:00 SHIP ?235012345 pos ?235012345");
        EXPECT_EQ(readFile(logs_ / "shipid.txt"), "235012345,?235012345          ,       \n");
        EXPECT_TRUE(floatingRewrites_.empty());
        EXPECT_FALSE(fs::exists(logs_ / "ituresp.txt"));
    }

    // No page came: nothing is marked or cached, so a later look-up of the
    // same ship is tried again.
    void expectNothingChanged(const ItuLookup::Outcome& outcome) {
        EXPECT_EQ(outcome.kind, Kind::NoAnswer);
        EXPECT_EQ(ui_.boxes, std::vector<std::string>{kItuNoAnswer});
        EXPECT_EQ(linesHolding("?235012345"), 0);
        EXPECT_EQ(linesHolding("235012345"), 3);
        EXPECT_FALSE(fs::exists(logs_ / "shipid.txt"));
        EXPECT_TRUE(floatingRewrites_.empty());
    }

    using Kind = ItuLookup::Outcome::Kind;
    fs::path logs_;
    core::Settings settings_;
    core::MessageStore store_;
    platform::FakeUi ui_;
    std::vector<std::string> floatingRewrites_;
};

TEST(ItuResponse, TakesTheFirstCellValueOfEachLineUpToTwo) {
    std::istringstream page(
        "<table>\n"
        "<td data-target=\"#a\" class=\"x\">FIRST  NAME</td><td data-target=\"#b\">SAME LINE</td>\n"
        "<td>no marker</td>\n"
        "  <td data-target=\"#c\">CALL1\r\n"
        "<td data-target=\"#d\">THIRD</td>\n");
    EXPECT_EQ(parseItuResponse(page), (std::vector<std::string>{"FIRST  NAME", "CALL1"}));

    std::istringstream none("<td data-target=\n<p>nothing</p>\n");
    EXPECT_TRUE(parseItuResponse(none).empty());

    std::istringstream control("<td data-target=\"#a\">BAD\x1b[2JNAME\x7f</td>\n");
    EXPECT_EQ(parseItuResponse(control), std::vector<std::string>{"BAD [2JNAME "});
}

TEST(ItuResponse, CacheLineHasFixedColumns) {
    const std::string line = shipCacheLine("235012345", "NORTHERN  STAR OF THE SEA", "MABC2");
    EXPECT_EQ(line, "235012345,NORTHERN  STAR OF TH,MABC2  ");
    EXPECT_EQ(line.size(), 38u);
    EXPECT_EQ(shipCacheLine("235012345", "", "TOOLONGCALL"),
              "235012345,                    ,TOOLONG");
}

TEST_F(ItuLookupTest, FoundShipReplacesTheMmsiEverywhereAndIsCached) {
    FakeSearchSite site(FakeSearchSite::Mode::Answer, page("found.html"));
    ItuLookup lookup = makeLookup(site.address());
    const ItuLookup::Outcome outcome = lookup.lookUp("235012345");

    EXPECT_EQ(outcome.kind, Kind::Found);
    EXPECT_EQ(outcome.name, "NORTHERN  STAR OF THE SEA");
    EXPECT_EQ(outcome.callSign, "MABC2");
    EXPECT_EQ(outcome.replacement, "NORTHERN STAR OF THE SEA,MABC2");
    EXPECT_EQ(store_.lineAtAge(0),
              "24-01-02 10:14:00 SHIP NORTHERN STAR OF THE SEA,MABC2 pos "
              "NORTHERN STAR OF THE SEA,MABC2");
    EXPECT_EQ(store_.lineAtAge(1), "24-01-02 10:13:00 SHIP 211234560 to 002320001");
    EXPECT_EQ(linesHolding("235012345"), 0);
    EXPECT_EQ(floatingRewrites_,
              std::vector<std::string>{"235012345=>NORTHERN STAR OF THE SEA,MABC2"});
    EXPECT_EQ(readFile(logs_ / "shipid.txt"), "235012345,NORTHERN  STAR OF TH,MABC2  \n");
    EXPECT_FALSE(fs::exists(logs_ / "ituresp.txt"));
    EXPECT_EQ(ui_.boxes, std::vector<std::string>{"235012345: NORTHERN STAR OF THE SEA,MABC2"});
    EXPECT_GE(ui_.redraws, 1);

    // The form was fetched first and its token went back with the query.
    const std::vector<std::string> requests = site.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("GET /mmsapp/ShipStation/list ", 0), 0u);
    EXPECT_EQ(requests[1].rfind("POST /mmsapp/ShipStation/list ", 0), 0u);
    EXPECT_NE(requests[1].find("Search.MaritimeMobileServiceIdentity=235012345"),
              std::string::npos);
    EXPECT_NE(requests[1].find("viewCommand=Search"), std::string::npos);
    EXPECT_NE(requests[1].find("Breadcrumb=tok-5f2a9c"), std::string::npos);

    // The cache line now names the ship in later identity look-ups.
    ShipDatabase db([](const std::string&) { return std::string(); }, settings_);
    CallContext ctx;
    int s[5] = {23, 50, 12, 34, 50};
    EXPECT_EQ(db.lookUp(s, ctx), "NORTHERN STAR OF TH,MABC2");
}

TEST_F(ItuLookupTest, PageWithoutResultsMarksTheMmsiAsFailed) {
    FakeSearchSite site(FakeSearchSite::Mode::Answer, page("not_found.html"));
    ItuLookup lookup = makeLookup(site.address());
    expectNotFoundMarking(lookup.lookUp("235012345"));
    EXPECT_EQ(site.requests().size(), 2u);

    // Later identity look-ups show the mark, and a right-click refuses it.
    ShipDatabase db([](const std::string&) { return std::string(); }, settings_);
    CallContext ctx;
    int s[5] = {23, 50, 12, 34, 50};
    const std::string shown = db.lookUp(s, ctx);
    EXPECT_EQ(shown, "?235012345,");
    EXPECT_EQ(selectMmsi("SHIP " + shown + " to 002320001", 8).kind,
              MmsiSelection::Kind::AlreadyFailed);
}

TEST_F(ItuLookupTest, SlowSiteIsAbandonedAtTheTimeLimit) {
    FakeSearchSite site(FakeSearchSite::Mode::StallEverything, page("found.html"));
    ItuLookup lookup = makeLookup(site.address(), 1000ms);
    const auto start = std::chrono::steady_clock::now();
    const ItuLookup::Outcome outcome = lookup.lookUp("235012345");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, 3s);
    EXPECT_GE(elapsed, 900ms);
    expectNothingChanged(outcome);
}

TEST_F(ItuLookupTest, FormAndQueryShareOneTimeLimit) {
    // The form takes most of the limit; the query then stalls. Whatever the
    // form used is not given again to the query.
    FakeSearchSite site(FakeSearchSite::Mode::StallQuery, page("found.html"), 1500ms);
    ItuLookup lookup = makeLookup(site.address(), 2000ms);
    const auto start = std::chrono::steady_clock::now();
    const ItuLookup::Outcome outcome = lookup.lookUp("235012345");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, 2900ms);
    expectNothingChanged(outcome);
    EXPECT_EQ(site.requests().size(), 2u);
}

TEST_F(ItuLookupTest, NoiseInsteadOfHttpCountsAsNoAnswer) {
    FakeSearchSite site(FakeSearchSite::Mode::Noise, "");
    ItuLookup lookup = makeLookup(site.address());
    const auto start = std::chrono::steady_clock::now();
    expectNothingChanged(lookup.lookUp("235012345"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST_F(ItuLookupTest, UnreachableSiteCountsAsNoAnswerWhateverAnOldFileSays) {
    {
        std::ofstream stale(logs_ / "ituresp.txt");
        stale << "<td data-target=\"#n\">OLD SHIP</td>\n<td data-target=\"#c\">OLD</td>\n";
    }
    std::string address;
    {
        FakeSearchSite closed(FakeSearchSite::Mode::Answer, "");
        address = closed.address();
    }  // its port is closed again
    ItuLookup lookup = makeLookup(address);
    expectNothingChanged(lookup.lookUp("235012345"));
}

TEST_F(ItuLookupTest, AnswerIsParsedEvenWhenTheLogDirectoryIsUnwritable) {
    FakeSearchSite site(FakeSearchSite::Mode::Answer, page("found.html"));
    settings_.LogDirectory = (logs_ / "missing").string() + "/";
    ItuLookup lookup = makeLookup(site.address());
    const ItuLookup::Outcome outcome = lookup.lookUp("235012345");
    EXPECT_EQ(outcome.kind, Kind::Found);
    EXPECT_EQ(outcome.replacement, "NORTHERN STAR OF THE SEA,MABC2");
    EXPECT_EQ(linesHolding("NORTHERN STAR OF THE SEA,MABC2"), 3);
}

TEST_F(ItuLookupTest, OnlyNineDigitsAreLookedUp) {
    FakeSearchSite site(FakeSearchSite::Mode::Answer, page("found.html"));
    ItuLookup lookup = makeLookup(site.address());
    for (const char* bad : {"", "23501234", "2350123456", "23501234x"}) {
        EXPECT_EQ(lookup.lookUp(bad).kind, Kind::NotAnMmsi) << bad;
    }
    EXPECT_TRUE(site.requests().empty());
    EXPECT_TRUE(ui_.boxes.empty());
    EXPECT_EQ(linesHolding("235012345"), 3);
    EXPECT_FALSE(fs::exists(logs_ / "shipid.txt"));
}

// The look-up on a worker thread: the program's thread goes on (here a loop
// standing for the processing cycle's ticks) while the site stalls, and the
// answer is applied by the poll that finds it.
TEST_F(ItuLookupTest, AsynchronousLookUpNeverHoldsUpTheProgramsThread) {
    FakeSearchSite site(FakeSearchSite::Mode::StallEverything, page("found.html"));
    ItuLookup lookup = makeLookup(site.address(), 1500ms);
    AsyncItuLookup async(lookup);
    ASSERT_TRUE(async.start("235012345"));
    EXPECT_TRUE(async.busy());
    EXPECT_FALSE(async.start("211234560")) << "one look-up at a time";
    int ticks = 0;
    std::optional<ItuLookup::Outcome> outcome;
    while (!(outcome = async.poll()) && ticks < 1000) {
        ++ticks;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(outcome.has_value());
    EXPECT_GE(ticks, 50) << "the ticks went on during the stall";
    expectNothingChanged(*outcome);
    EXPECT_FALSE(async.busy());
    EXPECT_FALSE(async.poll().has_value());

    // A site that answers: the ship is applied on the polling thread.
    FakeSearchSite answering(FakeSearchSite::Mode::Answer, page("found.html"));
    lookup.setSearchAddress(answering.address());
    ui_.boxes.clear();
    ASSERT_TRUE(async.start("235012345"));
    while (!(outcome = async.poll())) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(outcome->kind, Kind::Found);
    EXPECT_EQ(linesHolding("NORTHERN STAR OF THE SEA,MABC2"), 3);
}

TEST_F(ItuLookupTest, ClosingDuringALookUpCancelsItAtOnce) {
    FakeSearchSite site(FakeSearchSite::Mode::StallEverything, page("found.html"));
    ItuLookup lookup = makeLookup(site.address(), 20000ms);
    const auto start = std::chrono::steady_clock::now();
    {
        AsyncItuLookup async(lookup);
        ASSERT_TRUE(async.start("235012345"));
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(ui_.boxes.empty());
    EXPECT_EQ(linesHolding("235012345"), 3);
}

}  // namespace
}  // namespace selvane::dsc
