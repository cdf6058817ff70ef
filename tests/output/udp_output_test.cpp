// UDP datagrams on real sockets of the loopback interface: the bytes the
// assembled receiver sends for the VHF sample, the socket's life from Start
// (or playback) to Stop, and what a configuration or send problem shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "network_support.h"
#include "receiver_rig.h"

namespace selvane::testing {
namespace {

using output::testing::readFile;

// The formal lines of the VHF sample's two calls at the rig's clock.
const char* const kFormal[] = {
    "002320001;(routine);from;235012345; F3 ch06VHF/no freq REQ;26-12-07 14:30:05",
    "DISTRESS;(distress);from;235012345;flooding N50\xB0 30' W001\xB0 15'  14:32UTC  F3 EOS;"
    "26-12-07 14:30:05"};

class Udp : public ::testing::Test {
  protected:
    Udp() {
        core::Settings& s = rig.settings();
        s.UdpFlag = 1;
        s.UdpDestIP = "127.0.0.1";
        s.UdpDestPort = listener.port();
        s.UdpSourcePort = freePort(SOCK_DGRAM);
        s.UdpSourceIdent = "TEST";
    }
    output::UdpOutput& udp() { return rig.outputs().udp; }

    ReceiverRig rig;
    UdpListener listener;
};

TEST_F(Udp, TheVhfSampleGoesOutByteForByteWhetherOrNotTheFormalLogIsOn) {
    for (int formal : {0, 1}) {
        SCOPED_TRACE(formal);
        rig.settings().Formal = formal;
        ASSERT_TRUE(rig.play("vhf-routine-and-distress").opened);
        EXPECT_FALSE(udp().hasSocket()) << "the socket of a playback closes at its end";
        for (const char* line : kFormal) {
            int from = 0;
            const auto datagram = listener.receive(&from);
            ASSERT_TRUE(datagram);
            EXPECT_EQ(*datagram, std::string("TEST;") + line + "\n" + std::string(1, '\0'));
            EXPECT_EQ(from, rig.settings().UdpSourcePort);
        }
        EXPECT_TRUE(listener.receiveAll(100).empty());
        const std::string log = readFile(rig.dir / "dscformal261207.log");
        EXPECT_EQ(log, formal ? std::string(kFormal[0]) + "\n" + kFormal[1] + "\n" : "");
        fs::remove(rig.dir / "dscformal261207.log");
    }
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST_F(Udp, StartMakesTheSocketBeforeCaptureAndRollsBackWhenEitherFails) {
    UdpListener holder;  // a source port another program holds
    struct Case {
        int sourcePort;
        const char* captureFailure;
        std::string box;
    } cases[] = {
        {0, nullptr, "Please enter a local port number"},
        {holder.port(), nullptr, "Failed to create UDP socket: 98! Close and restart app."},
        {freePort(SOCK_DGRAM), "start", "On starting recording.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        rig.settings().UdpSourcePort = c.sourcePort;
        rig.capture.failures.clear();
        if (c.captureFailure) rig.capture.failures[c.captureFailure] = 1;
        const int opens = rig.capture.openCount;
        rig.doc().StartProcessing();
        ASSERT_FALSE(rig.ui.boxes.empty());
        EXPECT_EQ(rig.ui.boxes.back().substr(0, c.box.size()), c.box);
        EXPECT_EQ(rig.capture.openCount - opens, c.captureFailure ? 1 : 0);
        EXPECT_FALSE(rig.doc().running);
        EXPECT_FALSE(udp().hasSocket());
    }

    rig.capture.failures.clear();
    rig.doc().StartProcessing();
    EXPECT_TRUE(udp().hasSocket());
    EXPECT_EQ(rig.ui.title(), "Selvane - TEST - processing live signals");
    rig.doc().StopProcessing();
    EXPECT_FALSE(udp().hasSocket());

    // "Enable" and the setup dialog while processing runs, and while idle.
    udp().settingsChanged(true);
    EXPECT_TRUE(udp().hasSocket());
    rig.settings().UdpFlag = 0;
    udp().settingsChanged(true);
    EXPECT_FALSE(udp().hasSocket());
    rig.settings().UdpFlag = 1;
    udp().settingsChanged(false);
    EXPECT_FALSE(udp().hasSocket());
}

TEST_F(Udp, ProblemsInTheCycleChangeTheTitleOnceAndNeverOpenABox) {
    output::OutputRouter& router = rig.app->outputs();
    router.formalOutput("no socket yet");
    router.formalOutput("no socket yet");
    EXPECT_EQ(std::count(rig.ui.titles.begin(), rig.ui.titles.end(), "Please create socket first."),
              1);

    ASSERT_TRUE(udp().ensureSocket());
    rig.settings().UdpDestIP = "";
    router.formalOutput("no address");
    router.formalOutput("no address");
    EXPECT_EQ(std::count(rig.ui.titles.begin(), rig.ui.titles.end(),
                         "Please Type the remote address to Send to"),
              1);

    // A port where nobody listens refuses quietly; the next datagram to a
    // listener, named this time, still goes.
    rig.settings().UdpDestIP = "127.0.0.1";
    rig.settings().UdpDestPort = freePort(SOCK_DGRAM);
    router.formalOutput("refused");
    router.formalOutput("refused");
    rig.settings().UdpDestPort = listener.port();
    rig.settings().UdpDestIP = "localhost";  // a name is looked up
    router.formalOutput("heard");
    EXPECT_EQ(listener.receive(), std::string("TEST;heard\n") + '\0');
    EXPECT_TRUE(udp().pending().empty());
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST_F(Udp, BroadcastsReachTheListenersOfTheLoopbackNetwork) {
    UdpListener anyAddress("0.0.0.0");
    rig.settings().UdpDestIP = "127.255.255.255";
    rig.settings().UdpDestPort = anyAddress.port();
    ASSERT_TRUE(udp().ensureSocket());
    rig.app->outputs().formalOutput("to all");
    EXPECT_EQ(anyAddress.receive(), std::string("TEST;to all\n") + '\0');
    EXPECT_EQ(rig.ui.title().find("failed"), std::string::npos) << rig.ui.title();
}

}  // namespace
}  // namespace selvane::testing

namespace selvane::output {
namespace {

// A socket whose sends answer from a script: would block, or fail, or take
// the datagram; it records what it took.
class ScriptedSockets final : public platform::DatagramSockets {
  public:
    struct Socket final : platform::DatagramSocket {
        explicit Socket(ScriptedSockets& o) : owner(o) {}
        int setBroadcast(bool) override { return 0; }
        int broadcast(bool& on) const override {
            on = true;
            return 0;
        }
        platform::SendResult sendTo(const std::string&, int, const void* data,
                                    std::size_t size) override {
            platform::SendResult r;
            const int step = owner.answers.empty() ? 0 : owner.answers.front();
            if (!owner.answers.empty()) owner.answers.erase(owner.answers.begin());
            if (step == -1) {
                r.wouldBlock = true;
            } else if (step > 0) {
                r.error = step;
            } else {
                owner.taken.emplace_back(static_cast<const char*>(data), size);
                r.sent = static_cast<long>(size);
            }
            return r;
        }
        bool writable() override { return owner.writable; }
        int localPort() const override { return 4531; }
        ScriptedSockets& owner;
    };
    std::unique_ptr<platform::DatagramSocket> bind(int, int&) override {
        return std::make_unique<Socket>(*this);
    }
    std::vector<int> answers;  // -1 would block, errno, 0 taken
    std::vector<std::string> taken;
    bool writable = false;
};

TEST(UdpSendLoop, AWaitingDatagramGoesWhenTheSocketCanSendAndANewOneReplacesIt) {
    core::Settings settings;
    settings.UdpFlag = 1;
    settings.UdpSourceIdent = "S";
    platform::FakeUi ui;
    ScriptedSockets sockets;
    UdpOutput udp(settings, ui, sockets);
    ASSERT_TRUE(udp.ensureSocket());

    sockets.answers = {-1};
    udp.sendDatagram("first");
    EXPECT_EQ(udp.pending(), std::string("S;first\n") + '\0');
    udp.service();
    EXPECT_TRUE(sockets.taken.empty()) << "not writable yet";
    sockets.answers = {-1};
    udp.sendDatagram("second");  // replaces the first
    sockets.writable = true;
    udp.service();
    EXPECT_EQ(sockets.taken, std::vector<std::string>{std::string("S;second\n") + '\0'});
    EXPECT_TRUE(udp.pending().empty());

    sockets.answers = {101};  // ENETUNREACH
    udp.sendDatagram("third");
    EXPECT_EQ(ui.title(), "Server Socket failed to send: 101");
    EXPECT_TRUE(udp.pending().empty()) << "dropped, not sent again and again";
    udp.service();
    EXPECT_EQ(sockets.taken.size(), 1u);
}

}  // namespace
}  // namespace selvane::output
