// Faults at the worst moment: the program killed in the middle of a settings
// save, stopped in the middle of a playback or a recording, writing its logs onto a full
// disk, and fed calls back to back for ten minutes. Whatever happens, the
// settings read back whole and no decoded line is lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../output/network_support.h"
#include "app/settings_table.h"
#include "platform/key_store_file.h"
#include "siggen/dsc.h"
#include "siggen/timeline.h"
#include "siggen/wav.h"
#include "test_application.h"

namespace selvane::app {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool sameSettings(const core::Settings& a, const core::Settings& b) {
    for (const SettingRow& row : settingsTable())
        if (settingText(row, a) != settingText(row, b)) return false;
    return true;
}

// A folder of the test's own, and the headless program run in it as a user
// runs it (its data folder is the log directory).
class Faults : public ::testing::Test {
  protected:
    Faults() {
        dir = fs::temp_directory_path() /
              ("selvane-faults-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    ~Faults() override { fs::remove_all(dir); }

    // Starts the program; stdout and stderr go to files in the folder, and
    // its standard input is `input` when one is given.
    pid_t start(const std::vector<std::string>& args, int input = -1) {
        std::vector<std::string> all = {SELVANE_BINARY, "--headless", "--config-dir",
                                        (dir / "config").string(), "--data-dir",
                                        (dir / "data").string()};
        all.insert(all.end(), args.begin(), args.end());
        const std::string out = (dir / "out").string(), err = (dir / "err").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
                ::_exit(126);
            if (input >= 0 && ::dup2(input, STDIN_FILENO) < 0) ::_exit(126);
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }
    // The exit status, or -1 when the program did not exit by itself.
    static int finish(pid_t pid) {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // The signal generator's audio of consecutive VHF calls, `gap` seconds
    // apart, as a recording in the receiver's own format; answers how many
    // calls it holds. Call n comes from 2350nnnnn.
    int writeCallRecording(const fs::path& path, double seconds, double gap) const {
        siggen::Timeline timeline(siggen::NoiseOptions{});
        const siggen::FskParams tones = siggen::dscTones(siggen::DscBand::Vhf);
        int calls = 0;
        for (double t = 0.2;; ++calls) {
            siggen::DscCall c;
            c.format = 120;
            c.address = "002320004";
            c.self = std::to_string(235010000 + calls);
            c.tc1 = 109;
            c.tc2 = 126;
            c.frequencies = siggen::frequencySymbols("ch16");
            c.eos = 127;
            std::vector<int> m = siggen::buildMessage(c);
            m.push_back(siggen::checkCharacter(m));
            siggen::DscTransmission tx = siggen::buildTransmission(m, siggen::SequenceOptions{});
            siggen::FskSignal signal(std::move(tx.bits), tones);
            const double length = signal.duration();
            if (t + length > seconds) break;
            timeline.add(std::move(signal), t);
            t += length + gap;
        }
        timeline.setDuration(seconds);
        std::ofstream out(path, std::ios::binary);
        std::vector<std::uint8_t> header = test::recordingHeader();
        out.write(reinterpret_cast<const char*>(header.data()),
                  static_cast<std::streamsize>(header.size()));
        std::vector<float> block(48000);
        std::vector<char> bytes(block.size());
        while (std::size_t n = timeline.renderNext(block.data(), block.size())) {
            for (std::size_t i = 0; i < n; ++i)
                bytes[i] = static_cast<char>(siggen::toUnsigned8(block[i]));
            out.write(bytes.data(), static_cast<std::streamsize>(n));
        }
        return calls;
    }

    fs::path dir;
};

// A settings save is a temporary file written, synced and renamed over the
// old one. Killed at any point of it, again and again, the store reads back
// as the old values or the new ones, never a mixture and never damaged.
TEST_F(Faults, SettingsSaveKilledAnywhereReadsBackAsOldOrNew) {
    const std::string root = (dir / "config").string();
    core::Settings a, b;
    a.Subcarrier = 1111.5;
    a.FTPserver = "old.example.net";
    a.MainWndPlace = {1, 2, 3, 4};
    b.Subcarrier = 2222.25;
    b.FTPserver = "a much longer new server name.example.org";
    b.MainWndPlace = {-5, 6, 700, 800};
    b.AlertString[49] = "MAYDAY";
    {
        platform::FileKeyStore keys(root);
        ASSERT_TRUE(saveSettings(keys, kMainKeyPath, a));
    }
    // Kills land anywhere in the first few saves: the window is twice
    // what a pair of saves takes here (a synced write is slow on a busy
    // disk, and the first save alone would mostly give the new values).
    int windowUs = 4000;
    {
        platform::FileKeyStore keys(root);
        const auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) {
            saveSettings(keys, kMainKeyPath, b);
            saveSettings(keys, kMainKeyPath, a);
        }
        const auto pairUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - began)
                                .count() / 5;
        windowUs = std::max(windowUs, static_cast<int>(2 * pairUs));
    }
    std::mt19937 rng(18);
    int readOld = 0, readNew = 0, midSave = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            platform::FileKeyStore keys(root);
            for (;;) {
                saveSettings(keys, kMainKeyPath, b);
                saveSettings(keys, kMainKeyPath, a);
            }
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, windowUs)(rng)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        const fs::path key = fs::path(root) / "SOFTWARE" / "Ardwyn" / "Selvane";
        // A temporary file left behind: the kill came between its creation
        // and the rename.
        if (fs::exists(key / "values.conf.tmp")) ++midSave;
        platform::FileKeyStore keys(root);
        core::Settings got;
        got.Subcarrier = -1.0;
        ASSERT_TRUE(loadSettings(keys, kMainKeyPath, got));
        const bool old = sameSettings(got, a), fresh = sameSettings(got, b);
        ASSERT_TRUE(old || fresh) << "round " << round << ": Subcarrier " << got.Subcarrier;
        (old ? readOld : readNew)++;
        ASSERT_FALSE(fs::exists(key / "values.conf.corrupt")) << "round " << round;
    }
    std::printf("killed 200 saves within %d us: read back old %d, new %d; %d in the middle of a "
                "write\n",
                windowUs, readOld, readNew, midSave);
    // Both outcomes occur and some kills came in the middle of a write, so
    // the kills did land at different points of the save.
    EXPECT_GT(readOld, 0);
    EXPECT_GT(readNew, 0);
    EXPECT_GT(midSave, 0);
}

// SIGTERM while a long recording plays: the run stops early and cleanly, the
// lines decoded so far are on stdout and in the log, and the settings of the
// run are saved.
TEST_F(Faults, TerminatedDuringPlaybackKeepsLinesAndSavesSettings) {
    // A call, then hours of zero samples: a sparse file takes no disk room.
    const fs::path wav = dir / "long.wav";
    ASSERT_EQ(writeCallRecording(wav, 2.5, 10.0), 1);
    fs::resize_file(wav, std::uintmax_t{4} << 30);
    const pid_t pid = start({"--mode", "vhf", "--playback", wav.string()});
    // Wait for the call's line, then stop the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (slurp(dir / "out").find("from 235010000") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid, SIGTERM);
    const int status = finish(pid);

    const std::string err = slurp(dir / "err");
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find(", stopped early"), std::string::npos) << err;
    const std::vector<std::string> out = linesOf(slurp(dir / "out"));
    ASSERT_EQ(out.size(), 1u) << slurp(dir / "out");
    EXPECT_NE(out[0].find("002320004 (routine) from 235010000"), std::string::npos) << out[0];
    int logged = 0;
    for (const auto& entry : fs::directory_iterator(dir / "data"))
        if (entry.path().filename().string().rfind("selvane", 0) == 0)
            logged += static_cast<int>(linesOf(slurp(entry.path())).size());
    EXPECT_EQ(logged, 1);
    const std::string saved =
        slurp(dir / "config" / "SOFTWARE" / "Ardwyn" / "Selvane" / "values.conf");
    EXPECT_NE(saved.find("VHFflag = D 1"), std::string::npos) << saved;
}

// SIGTERM while a script's recording of live audio (16-bit samples on
// standard input, sent without pause) is being written: the run ends
// cleanly, the recording's header gives exactly the size of the samples in
// the file, those samples are the audio as it came, without a gap, and the
// settings are saved.
TEST_F(Faults, TerminatedDuringRecordingLeavesAValidWaveFile) {
    std::ofstream(dir / "record.txt") << "record\n";
    int sides[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sides), 0);
    const pid_t pid = start({"--mode", "vhf", "--input", "-", "--script",
                             (dir / "record.txt").string()},
                            sides[1]);
    ::close(sides[1]);
    // Samples whose 8-bit forms follow no short period, so that the
    // recording can be found in what was sent.
    std::vector<std::uint8_t> sent;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::minstd_rand rng(18);
        std::vector<std::uint8_t> block(9600);
        while (!stop) {
            for (std::size_t i = 0; i < block.size(); i += 2) {
                const auto v = static_cast<std::uint8_t>(rng());
                sent.push_back(v);
                block[i] = 0;
                block[i + 1] = static_cast<std::uint8_t>(v - 128);  // (v - 128) * 256
            }
            if (::send(sides[0], block.data(), block.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(block.size()))
                return;
        }
    });
    const auto recording = [&]() -> fs::path {
        for (const auto& entry : fs::directory_iterator(dir / "data"))
            if (entry.path().extension() == ".wav") return entry.path();
        return {};
    };
    // Stopped once two seconds of audio have gone into the file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline &&
           (recording().empty() || fs::file_size(recording()) < 46 + 2 * 48000))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGTERM);
    const int status = finish(pid);
    stop = true;
    ::close(sides[0]);
    writer.join();

    const std::string err = slurp(dir / "err");
    EXPECT_EQ(status, 0) << err;
    ASSERT_FALSE(recording().empty()) << err;
    const std::string wav = slurp(recording());
    ASSERT_GE(wav.size(), 46u + 2 * 48000) << err;
    const auto u32 = [&wav](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(wav[at + i]);
        return v;
    };
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(wav.compare(38, 4, "data"), 0);
    EXPECT_EQ(u32(42), wav.size() - 46);
    const std::string data = wav.substr(46);
    const std::string whole(sent.begin(), sent.end());
    const std::size_t at = whole.find(data.substr(0, 64));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(whole.compare(at, data.size(), data), 0) << "a gap in the recording";
    const std::string saved =
        slurp(dir / "config" / "SOFTWARE" / "Ardwyn" / "Selvane" / "values.conf");
    EXPECT_NE(saved.find("VHFflag = D 1"), std::string::npos) << saved;
    std::printf("recorded %.2f s before the signal; %zu of %zu samples sent\n",
                static_cast<double>(data.size()) / 48000.0, data.size(), sent.size());
}

// The log directory's disk is full (the day's logs are links to /dev/full,
// where every write fails with ENOSPC): one clear message per log, decoding
// goes on, and every line still reaches the message store and stdout.
TEST_F(Faults, FullDiskUnderTheLogsIsReportedAndDecodingGoesOn) {
    const fs::path wav = dir / "calls.wav";
    const int calls = writeCallRecording(wav, 20.0, 0.3);
    ASSERT_GE(calls, 10);
    // Today's and tomorrow's names, in case the run spans midnight UTC.
    for (std::time_t t : {std::time(nullptr), std::time(nullptr) + 86400}) {
        char day[8];
        std::strftime(day, sizeof day, "%y%m%d", std::gmtime(&t));
        for (const char* family : {"selvane", "dscformal"})
            fs::create_symlink("/dev/full",
                               dir / "data" / (std::string(family) + day + ".log"));
    }
    const pid_t pid = start({"--mode", "vhf", "--set", "Formal=1", "--playback", wav.string()});
    const int status = finish(pid);
    const std::string err = slurp(dir / "err");
    EXPECT_EQ(status, 0) << err;
    const std::vector<std::string> out = linesOf(slurp(dir / "out"));
    EXPECT_EQ(static_cast<int>(out.size()), calls) << err;
    int reports = 0;
    for (const std::string& line : linesOf(err))
        if (line.find("selvane: warning: Cannot write the log file ") == 0) {
            ++reports;
            EXPECT_NE(line.find("(No space left on device). Decoding goes on; the lines stay in "
                                "the message list."),
                      std::string::npos)
                << line;
        }
    EXPECT_EQ(reports, 2) << "one for the decoded log, one for the formal log:\n" << err;
    std::printf("%zu of %d calls on stdout, %d reports\n", out.size(), calls, reports);
}

// Calls back to back for ten minutes of audio: every one becomes a line in
// the store, in each log, an NMEA sentence and a JSON line on UDP. (A VHF
// call lasts about half a second, so the channel carries two a second at
// most; they follow with 50 ms between.)
TEST_F(Faults, TenMinutesOfCallsBackToBackAreAllKept) {
    const fs::path wav = dir / "burst.wav";
    const int calls = writeCallRecording(wav, 600.0, 0.05);
    ASSERT_GT(calls, 1000);
    std::printf("%d calls in 600 s of audio\n", calls);
    test::TestApplication receiver("burst");
    receiver.settings().Formal = 1;
    receiver.settings().lograwmessages = 1;
    // The datagrams are taken as they come, as a plotter or a server would.
    testing::UdpListener nmea, json;
    receiver.settings().NmeaDest = "127.0.0.1:" + std::to_string(nmea.port());
    receiver.settings().JsonUdpDest = "127.0.0.1:" + std::to_string(json.port());
    std::atomic<bool> played{false};
    std::vector<std::string> sentences, objects;
    const auto drain = [&played](testing::UdpListener& from, std::vector<std::string>& into) {
        for (;;) {
            if (auto d = from.receive(nullptr, 200))
                into.push_back(std::move(*d));
            else if (played)
                return;
        }
    };
    std::thread nmeaReader(drain, std::ref(nmea), std::ref(sentences));
    std::thread jsonReader(drain, std::ref(json), std::ref(objects));
    receiver.doc().SelectMode(core::Mode::Vhf);
    const core::PlaybackReport r = receiver.doc().PlaybackFile(wav.string());
    played = true;
    nmeaReader.join();
    jsonReader.join();
    ASSERT_TRUE(r.opened) << r.error;
    ASSERT_EQ(static_cast<int>(sentences.size()), calls);
    ASSERT_EQ(static_cast<int>(objects.size()), calls);
    for (int i = 0; i < calls; ++i) {
        const std::string self = std::to_string(235010000 + i);
        const auto k = static_cast<std::size_t>(i);
        ASSERT_EQ(sentences[k].rfind("$CDDSC,20," + self + "0,", 0), 0u) << sentences[k];
        ASSERT_NE(objects[k].find("\"self\":\"" + self + "\""), std::string::npos) << objects[k];
    }

    EXPECT_EQ(static_cast<int>(receiver.lines.size()), calls);
    for (std::size_t i = 0; i < receiver.lines.size() && i < static_cast<std::size_t>(calls); ++i)
        ASSERT_NE(receiver.lines[i].find("from " + std::to_string(235010000 + i)),
                  std::string::npos)
            << "line " << i << ": " << receiver.lines[i];
    const fs::path data = receiver.dataDir();
    EXPECT_EQ(static_cast<int>(linesOf(slurp(data / "selvane261207.log")).size()), calls);
    EXPECT_EQ(static_cast<int>(linesOf(slurp(data / "dscformal261207.log")).size()), calls);
    EXPECT_EQ(static_cast<int>(linesOf(slurp(data / "dscraw261207.log")).size()), calls);
}

}  // namespace
}  // namespace selvane::app
