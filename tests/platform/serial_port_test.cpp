// The Linux serial port against a pair of linked pseudo-terminals: socat
// joins two ptys, ports/COM7 is a symbolic link to one end and ports/COM8 a
// text file naming the other. The ptys are left in their default, cooked
// line discipline, so bytes only cross unchanged if opening the port made
// the line raw.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/serial_port_linux.h"
#include "pty_pair.h"

namespace selvane::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Whole milliseconds elapsed since t on the steady clock.
long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A read time-out of 0 makes read() return at once, as ReadWaitsOnlyWhenATimeOutIsSet checks. The
// 2000 ms write time-out lets a stuck write fail instead of hanging the test.
SerialOptions lineAt(const char* settings, int readTimeoutMs = 0) {
    SerialOptions o;
    o.lineSettings = settings;
    o.readTimeoutMs = readTimeoutMs;
    o.writeTimeoutConstantMs = 2000;
    return o;
}

// Reads until want bytes came or two seconds passed, never more than chunk
// bytes per read; the sizes of the reads go to reads.
Bytes readFor(SerialPort& port, std::size_t want, std::size_t chunk = 511,
              std::vector<long>* reads = nullptr) {
    Bytes got;
    auto start = Clock::now();
    std::uint8_t buf[4096];
    while (got.size() < want && msSince(start) < 2000) {
        long n = port.read(buf, std::min(chunk, sizeof buf));
        if (n < 0) break;
        // A return of 0 means nothing arrived yet, so sleep 2 ms rather than spin. A negative
        // return ends the loop.
        if (n == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (reads != nullptr) reads->push_back(n);
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

class SerialPortTest : public ::testing::Test {
  protected:
    // Each test gets its own mkdtemp folder. config_ ends in "/" because it is handed to
    // LinuxSerialPorts as the configuration path. COM8's file pads the path with spaces and adds a
    // second line, testing that only the trimmed first line counts.
    void SetUp() override {
        if (!test::onPath("socat"))
            GTEST_SKIP() << "socat is not installed; no pty pair to test on";
        std::string pattern = (fs::temp_directory_path() / "selvane-serial-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        config_ = (dir_ / "config").string() + "/";
        fs::create_directories(dir_ / "config" / "ports");
        ports_ = std::make_unique<LinuxSerialPorts>(config_);

        pty_ = std::make_unique<test::PtyPair>(dir_);
        // A socat that never started means skip. One that started but made no links fails the
        // test, with socat's log attached.
        if (pty_->pid <= 0) GTEST_SKIP() << pty_->problem;
        ASSERT_TRUE(pty_->problem.empty()) << pty_->problem;

        fs::create_symlink(dir_ / "a", dir_ / "config" / "ports" / "COM7");
        std::ofstream(dir_ / "config" / "ports" / "COM8")
            << "  " << (dir_ / "b").string() << "  \nsecond line is ignored\n";
    }

    void TearDown() override {
        // Resetting pty_ first stops socat before the folder holding its links and log is removed.
        pty_.reset();
        if (!dir_.empty()) {
            std::error_code ec;
            // The error_code overload keeps a failed removal from throwing out of TearDown.
            fs::remove_all(dir_, ec);
        }
    }

    std::unique_ptr<SerialPort> open(int port, const SerialOptions& options) {
        // Starting from OpenFailed proves that open() actually set None on success.
        SerialError error = SerialError::OpenFailed;
        auto p = ports_->open(port, options, error);
        EXPECT_EQ(error, SerialError::None) << "COM" << port;
        return p;
    }

    SerialError openError(int port, const SerialOptions& options) {
        SerialError error = SerialError::None;
        auto p = ports_->open(port, options, error);
        // A null port and a reported error must always go together.
        EXPECT_EQ(p == nullptr, error != SerialError::None);
        return error;
    }

    fs::path dir_;
    std::string config_;
    std::unique_ptr<test::PtyPair> pty_;
    std::unique_ptr<LinuxSerialPorts> ports_;
};

TEST_F(SerialPortTest, EveryByteValueCrossesUnchangedBothWays) {
    auto com7 = open(7, lineAt("38400,n,8,1"));
    auto com8 = open(8, lineAt("38400,n,8,1"));
    ASSERT_TRUE(com7 && com8);

    Bytes all(256);
    // All 256 byte values, 0 to 255, so any byte a cooked line would alter or swallow shows up as
    // a mismatch.
    std::iota(all.begin(), all.end(), 0);
    ASSERT_TRUE(com7->write(all.data(), all.size()));
    com7->flush();
    EXPECT_EQ(readFor(*com8, all.size()), all);

    Bytes back(all.rbegin(), all.rend());
    ASSERT_TRUE(com8->write(back.data(), back.size()));
    EXPECT_EQ(readFor(*com7, back.size()), back);
}

TEST_F(SerialPortTest, MoreThanOneReadsWorthArrivesOverSeveralReads) {
    auto com7 = open(7, lineAt("38400,n,8,1"));
    auto com8 = open(8, lineAt("38400,n,8,1"));
    ASSERT_TRUE(com7 && com8);

    Bytes text(2000);
    // Bytes follow i*31+7 mod 256, so misplaced data cannot match by chance.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i * 31 + 7);
    ASSERT_TRUE(com7->write(text.data(), text.size()));
    // The 100 ms pause lets all 2000 bytes queue up. Reads capped at 511 then need at least 4
    // calls, since 3*511 = 1533 < 2000.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::vector<long> reads;
    EXPECT_EQ(readFor(*com8, text.size(), 511, &reads), text);
    EXPECT_GE(reads.size(), 4u);
    for (long n : reads) EXPECT_LE(n, 511);
}

TEST_F(SerialPortTest, ReadWaitsOnlyWhenATimeOutIsSet) {
    auto quick = open(7, lineAt("9600,n,8,1"));
    ASSERT_TRUE(quick);
    std::uint8_t buf[16];
    auto t = Clock::now();
    // With no time-out, an empty line must return 0 at once, well under 100 ms.
    EXPECT_EQ(quick->read(buf, sizeof buf), 0);
    EXPECT_LT(msSince(t), 100);
    quick.reset();

    auto patient = open(7, lineAt("9600,n,8,1", 300));
    auto other = open(8, lineAt("9600,n,8,1"));
    ASSERT_TRUE(patient && other);
    t = Clock::now();
    EXPECT_EQ(patient->read(buf, sizeof buf), 0);
    // A 300 ms time-out must actually wait. The 250 ms bound leaves room for timer slack.
    EXPECT_GE(msSince(t), 250);

    // A byte that arrives during the wait ends it early.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::uint8_t x = 0x5a;
        other->write(&x, 1);
    });
    t = Clock::now();
    long n = patient->read(buf, sizeof buf);
    long long waited = msSince(t);
    late.join();
    ASSERT_EQ(n, 1);
    EXPECT_EQ(buf[0], 0x5a);
    EXPECT_LT(waited, 250);
}

TEST_F(SerialPortTest, LargeWriteWaitsForTheLineAndTimesOutWhenItStalls) {
    auto com7 = open(7, lineAt("115200,n,8,1"));
    auto com8 = open(8, lineAt("115200,n,8,1"));
    ASSERT_TRUE(com7 && com8);

    // Far more than the pty buffers hold: write() must wait for room.
    Bytes block(300000);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    Bytes received;
    // The reader drains com8 while write() runs. Without it the pty buffers fill and the write
    // could only time out.
    std::thread reader([&] {
        auto start = Clock::now();
        std::uint8_t buf[4096];
        while (received.size() < block.size() && msSince(start) < 5000) {
            long n = com8->read(buf, sizeof buf);
            if (n > 0)
                received.insert(received.end(), buf, buf + n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    bool wrote = com7->write(block.data(), block.size());
    reader.join();
    EXPECT_TRUE(wrote);
    EXPECT_TRUE(received == block) << "received " << received.size() << " bytes";

    // With the relay stopped nothing drains: the write gives up after its
    // time-out, and flush() comes back too.
    ASSERT_EQ(::kill(pty_->pid, SIGSTOP), 0);
    SerialOptions tight = lineAt("115200,n,8,1");
    tight.writeTimeoutConstantMs = 200;
    // A zero multiplier makes the time-out a flat 200 ms whatever the size. com7 is closed first
    // because a port cannot be opened twice.
    tight.writeTimeoutMultiplierMs = 0;
    com7.reset();
    auto stalled = open(7, tight);
    ASSERT_TRUE(stalled);
    auto t = Clock::now();
    EXPECT_FALSE(stalled->write(block.data(), block.size()));
    long long took = msSince(t);
    // The write should give up near its 200 ms time-out, with a wide margin below 2000 ms for a
    // slow machine.
    EXPECT_GE(took, 150);
    EXPECT_LT(took, 2000);
    t = Clock::now();
    stalled->flush();
    EXPECT_LT(msSince(t), 3000);
}

TEST_F(SerialPortTest, FlushReturnsWhenTheFarSideIsGone) {
    auto com7 = open(7, lineAt("9600,n,8,1"));
    ASSERT_TRUE(com7);
    const std::uint8_t text[] = "ZCZC EA01\r\n";
    ASSERT_TRUE(com7->write(text, sizeof text - 1));
    ::kill(pty_->pid, SIGKILL);
    ::waitpid(pty_->pid, nullptr, 0);
    // socat is already reaped, so -1 keeps PtyPair's destructor from signalling or waiting on it
    // again.
    pty_->pid = -1;
    auto t = Clock::now();
    com7->flush();
    EXPECT_LT(msSince(t), 3000);
    std::uint8_t buf[8];
    // With the far side gone, a read gives no data: 0 or an error.
    EXPECT_LE(com7->read(buf, sizeof buf), 0);
}

TEST_F(SerialPortTest, LineSettingsAreCheckedBeforeTheDevice) {
    for (const char* bad :
         {"x,n,8,1", "12345,n,8,1", "9600,q,8,1", "9600,n,9,1", "9600,n,4,1", "9600,n,8,3",
          "9600,n,8", "9600,n,8,1,1", "", "-9600,n,8,1", "9600x,n,8,1"}) {
        // Each bad string fails on rate, parity, data bits, stop bits, field count, sign or
        // trailing characters.
        EXPECT_EQ(openError(7, lineAt(bad)), SerialError::BadSettings) << '"' << bad << '"';
        // Settings are judged first, so a missing port says the same.
        EXPECT_EQ(openError(42, lineAt(bad)), SerialError::BadSettings) << '"' << bad << '"';
    }
    // Accepted forms include upper-case parity, spaces around fields and a 4000000 rate.
    for (const char* good : {"4800,E,7,2", "300,o,5,1", "4000000,n,6,2", " 38400 , n , 8 , 1 "})
        EXPECT_TRUE(open(7, lineAt(good))) << '"' << good << '"';

    auto s = parseSerialLineSettings("4800,E,7,2");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rate, 4800);
    EXPECT_EQ(s->speed, static_cast<speed_t>(B4800));
    // Parity is expected in lower case even when written upper case.
    EXPECT_EQ(s->parity, 'e');
    EXPECT_EQ(s->dataBits, 7);
    EXPECT_EQ(s->stopBits, 2);
}

TEST_F(SerialPortTest, MissingDevicesAndBadNumbersFailToOpen) {
    fs::path ports = dir_ / "config" / "ports";
    // COM9 is a dangling link, COM10 names a missing file, COM11 holds only blanks, and 0 and -1
    // are not port numbers. All must fail with OpenFailed.
    fs::create_symlink(dir_ / "nothing-here", ports / "COM9");
    std::ofstream(ports / "COM10") << (dir_ / "nothing-either").string() << "\n";
    std::ofstream(ports / "COM11") << "   \n";
    for (int port : {9, 10, 11, 0, -1})
        EXPECT_EQ(openError(port, lineAt("9600,n,8,1")), SerialError::OpenFailed) << port;
}

TEST_F(SerialPortTest, APortIsHeldExclusivelyUntilClosed) {
    auto first = open(7, lineAt("9600,n,8,1"));
    ASSERT_TRUE(first);
    // While the first handle is open, a second open of the same port must fail, and must succeed
    // once it is closed.
    EXPECT_EQ(openError(7, lineAt("9600,n,8,1")), SerialError::OpenFailed);
    first.reset();
    EXPECT_TRUE(open(7, lineAt("9600,n,8,1")));
}

TEST_F(SerialPortTest, PortNumbersMapThroughThePortsFolder) {
    std::string ports = (dir_ / "config" / "ports").string();
    // A link is returned as it stands, not resolved. A text file gives its trimmed first line. A
    // number with no entry maps to /dev/ttyS at one less, so 12 gives ttyS11.
    EXPECT_EQ(resolveSerialDevice(config_, 7), ports + "/COM7");  // the link itself
    EXPECT_EQ(fs::canonical(*resolveSerialDevice(config_, 7)), fs::canonical(dir_ / "a"));
    EXPECT_EQ(resolveSerialDevice(config_, 8), (dir_ / "b").string());
    EXPECT_EQ(resolveSerialDevice(config_, 1), "/dev/ttyS0");
    EXPECT_EQ(resolveSerialDevice(config_, 12), "/dev/ttyS11");
    EXPECT_EQ(resolveSerialDevice(config_, 0), std::nullopt);
    EXPECT_EQ(resolveSerialDevice(config_, -3), std::nullopt);
}

}  // namespace
}  // namespace selvane::platform
