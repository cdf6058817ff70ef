// The processing cycle and the commands of the document, driven directly with
// a fake capture device, clock and user interface.
#include "core/document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/fakes/fake_capture.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_serial.h"
#include "platform/fakes/fake_ui.h"

namespace selvane::core {
namespace {

namespace fs = std::filesystem;
using platform::FakeCapture;
using platform::FakeClock;
using platform::FakeSerialPorts;
using platform::FakeUi;

// Counts what reaches each demodulator entry.
class RecordingBank final : public DemodulatorBank {
  public:
    // Counts samples per entry, keeps the last sample and every byte fed. The count > 0 guard
    // stops s[count - 1] being read for an empty call.
    void process(DemodEntry entry, const std::uint8_t* s, std::size_t count) override {
        samples[entry] += count;
        if (count > 0) lastSample[entry] = s[count - 1];
        bytes[entry].insert(bytes[entry].end(), s, s + count);
    }
    // Each reset and frequency-control call only bumps its counter, so tests can check how many
    // times the document asked for it.
    void resetForStart() override { ++startResets; }
    void resetForPlayback() override { ++playbackResets; }
    void dgpsFrequencyControl() override { ++afcCalls; }

    // Keyed by entry, so a test can check that each mode feeds only its own demodulator.
    std::map<DemodEntry, std::size_t> samples;
    std::map<DemodEntry, std::uint8_t> lastSample;
    std::map<DemodEntry, std::vector<std::uint8_t>> bytes;
    int startResets = 0, playbackResets = 0, afcCalls = 0;
};

// Every hook only counts its calls. ensureUdpSocket returns udpWorks and sorting() returns
// sortingNow, so tests can make the socket fail or hold the cycle while the store is sorted.
class CountingHooks final : public DocumentHooks {
  public:
    void uploadCurrentMessages() override { ++messageUploads; }
    void requestChartUpload() override { ++chartUploads; }
    bool ensureUdpSocket() override {
        ++udpOpens;
        return udpWorks;
    }
    void closeUdpSocket() override { ++udpCloses; }
    void showDgpsRateBox() override { ++rateBoxShown; }
    void destroyDgpsRateBox() override { ++rateBoxDestroyed; }
    void serviceOutputs() override { ++services; }
    // Serial NAVTEX bytes are collected in the order the document passes them on.
    void serialNavtexByte(std::uint8_t b) override { serialBytes.push_back(b); }
    void resetSerialInput() override { ++serialResets; }
    bool sorting() const override { return sortingNow; }

    int messageUploads = 0, chartUploads = 0, udpOpens = 0, udpCloses = 0;
    int rateBoxShown = 0, rateBoxDestroyed = 0, serialResets = 0, services = 0;
    bool udpWorks = true, sortingNow = false;
    std::vector<std::uint8_t> serialBytes;
};

// Declared ahead of the tests that use them; both are defined further down.
std::vector<std::uint8_t> slurp(const fs::path& p);
// A file in the program's own recording format: 46-byte header + audio.
void writeWav(const fs::path& p, std::uint32_t audioBytes, std::uint8_t value = 128);

// Each test gets a fresh document with its demodulator bank and hooks attached, and its own
// temporary directory as the log directory.
class DocumentTest : public ::testing::Test {
  protected:
    DocumentTest() {
        // The process id keeps tests that run at the same time in other
        // processes apart (under the sanitizers their objects may well sit
        // at the same address).
        tmp = fs::temp_directory_path() /
              ("selvane-doc-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The directory must exist before the document writes recordings or output files into it.
        fs::create_directories(tmp);
        makeDoc();
    }
    // The document is reset first so that it is destroyed before the directory it writes to is
    // removed. The error_code overload keeps a failed removal from throwing in a destructor.
    ~DocumentTest() override {
        doc.reset();
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
    // The document takes ownership of the bank, and `bank` is kept as a raw pointer for inspection
    // that is only valid while `doc` lives. The hooks are owned by the fixture and outlive the
    // document. Recordings appear as files directly under `tmp`, which relies on the trailing "/".
    void makeDoc() {
        doc = std::make_unique<CSelvaneDoc>(DocumentPlatform{clock, ui, capture, serial});
        auto b = std::make_unique<RecordingBank>();
        bank = b.get();
        doc->attachDemodulators(std::move(b));
        doc->attachHooks(&hooks);
        doc->settings().LogDirectory = tmp.string() + "/";
    }
    // 48000 bytes of one value, the size the tests treat as one full capture buffer.
    std::vector<std::uint8_t> second(std::uint8_t value) {
        return std::vector<std::uint8_t>(48000, value);
    }

    FakeClock clock{1'750'000'000};
    FakeUi ui;
    FakeCapture capture;
    FakeSerialPorts serial;
    CountingHooks hooks;
    fs::path tmp;
    std::unique_ptr<CSelvaneDoc> doc;
    RecordingBank* bank = nullptr;
};

TEST_F(DocumentTest, SoundCardTableTakesTheFirstFourDevicesAndKeepsTheDefaultLast) {
    // The fake capture has two devices, so only slots 0 and 1 get IDs and the rest, up to slot 4,
    // stay -1.
    EXPECT_EQ(doc->soundcardIds[0], 0);
    EXPECT_EQ(doc->soundcardIds[1], 1);
    EXPECT_EQ(doc->soundcardIds[2], -1);
    EXPECT_EQ(doc->soundcardIds[4], -1);
    EXPECT_EQ(doc->soundcardNames[1], "Fake card 2");

    // "Card 3" on a machine with two capture devices opens the default device.
    doc->settings().Soundcard = 2;
    // Soundcard 2 has no device, so its -1 makes the capture open the default device.
    doc->StartProcessing();
    EXPECT_EQ(capture.openedDevice, -1);
    doc->StopProcessing();
    doc->settings().Soundcard = 1;
    doc->StartProcessing();
    EXPECT_EQ(capture.openedDevice, 1);
}

TEST_F(DocumentTest, StartQueuesFourBuffersAndTheCycleTakesOneBufferPerTick) {
    doc->StartProcessing();
    ASSERT_TRUE(doc->running);
    EXPECT_EQ(capture.queued(), 4u);
    EXPECT_TRUE(ui.processTimer);
    EXPECT_TRUE(ui.refreshTimer);
    EXPECT_EQ(ui.title(), "Selvane - processing live signals");
    EXPECT_EQ(bank->startResets, 1);

    // No buffer done: no audio work.
    doc->ProcessingCycle();
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 0u);

    ASSERT_TRUE(capture.deliver(second(7)));
    ASSERT_TRUE(capture.deliver(second(9)));
    // Buffers are taken in queue order, so the first cycle feeds the 7s. Two deliveries left 2
    // buffers queued, and the re-added one brings that back to 3.
    doc->ProcessingCycle();
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 48000u);
    EXPECT_EQ(bank->lastSample[DemodEntry::Vhf], 7);
    EXPECT_EQ(doc->captureIndex, 1);
    EXPECT_EQ(capture.queued(), 3u) << "the buffer taken is handed back at once";
    doc->ProcessingCycle();
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 96000u);
    EXPECT_EQ(bank->lastSample[DemodEntry::Vhf], 9);

    // A partly filled buffer feeds only the bytes recorded.
    capture.deliver(std::vector<std::uint8_t>(1000, 3));
    doc->ProcessingCycle();
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 97000u);

    // Four buffers round the ring.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(capture.deliver(second(1)));
        doc->ProcessingCycle();
    }
    EXPECT_EQ(doc->captureIndex, (3 + 5) % 4);
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 97000u + 5 * 48000u);
}

// The title shows the capture's latest notice. The run only ends on the cycle that finds the
// source ended with no buffer left. That cycle feeds 11 × 48000 bytes of silence, the same span
// playback adds in HF-type modes. The outputs are served on both cycles.
TEST_F(DocumentTest, SourceThatEndsIsDecodedToItsLastSampleAndStops) {
    doc->SelectMode(Mode::Hf);
    doc->StartProcessing();
    ASSERT_TRUE(capture.deliver(std::vector<std::uint8_t>(1000, 3)));
    capture.ended = true;
    capture.notices.push_back("ignored a UDP datagram of 3 bytes");
    // The last buffer is still taken; the end is seen only once none is left.
    doc->ProcessingCycle();
    EXPECT_TRUE(doc->running);
    EXPECT_EQ(bank->samples[DemodEntry::Hf], 1000u);
    EXPECT_EQ(ui.title(), "Selvane - audio input: ignored a UDP datagram of 3 bytes");
    doc->ProcessingCycle();
    // A ring span of silence lets the last transmission through, then the run ends.
    EXPECT_EQ(bank->samples[DemodEntry::Hf], 1000u + 11u * 48000u);
    EXPECT_FALSE(doc->running);
    EXPECT_FALSE(capture.isOpen);
    EXPECT_EQ(hooks.services, 2);
}

// NAVTEX shares the HF entry. Selecting a mode while running must not stop the capture.
TEST_F(DocumentTest, EachModeFeedsItsOwnEntryAndTheModeCanChangeDuringARun) {
    doc->StartProcessing();
    struct Case {
        Mode mode;
        DemodEntry entry;
    } cases[] = {{Mode::Hf, DemodEntry::Hf},
                 {Mode::Navtex, DemodEntry::Hf},
                 {Mode::Dgps, DemodEntry::Dgps},
                 {Mode::Vhf, DemodEntry::Vhf}};
    for (const Case& c : cases) {
        bank->samples.clear();
        doc->SelectMode(c.mode);
        EXPECT_TRUE(doc->running) << "a mode change keeps capture running";
        capture.deliver(second(200));
        doc->ProcessingCycle();
        EXPECT_EQ(bank->samples[c.entry], 48000u);
        std::size_t total = 0;
        for (auto& [e, n] : bank->samples) total += n;
        EXPECT_EQ(total, 48000u) << "exactly one entry per sample";
    }
    // The DGPS rate box is shown once per run, and destroyed by Stop.
    EXPECT_EQ(hooks.rateBoxShown, 1);
    doc->StopProcessing();
    EXPECT_EQ(hooks.rateBoxDestroyed, 1);
    EXPECT_FALSE(doc->baudBoxShown);
}

TEST_F(DocumentTest, TimedRunStopsAndQuitsEvenWithoutPendingAudio) {
    doc->StartProcessing();
    // The end time is only reached at exactly 5400 seconds: at 5399 the run goes on.
    doc->endTime = clock.now() + 5400;
    clock.advance(5399);
    capture.deliver(second(1));
    doc->ProcessingCycle();
    EXPECT_TRUE(doc->running);
    EXPECT_FALSE(ui.quitRequested);
    const std::size_t before = bank->samples[DemodEntry::Vhf];

    clock.advance(1);
    capture.deliver(second(2));
    // At the end time the run stops and asks the interface to quit with code 0 before any audio is
    // fed, so the buffer delivered for this cycle is never processed. cycleBusy must be cleared
    // again on this path.
    doc->ProcessingCycle();
    EXPECT_FALSE(doc->running);
    EXPECT_TRUE(ui.quitRequested);
    EXPECT_EQ(ui.quitCode, 0);
    EXPECT_FALSE(capture.isOpen);
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], before) << "no audio after the stop";
    EXPECT_FALSE(doc->cycleBusy);
}

// With FTPseconds 60, 60 seconds is not enough and 61 triggers. View 1 uploads messages and view 3
// uploads the chart. Any other view only restarts the interval, and 0 seconds turns uploads off.
TEST_F(DocumentTest, UploadTriggerFollowsTheViewAndIsStrictlyLater) {
    doc->settings().FTPseconds = 60;
    doc->settings().ViewState = 1;
    clock.advance(60);
    doc->ProcessingCycle();
    EXPECT_EQ(hooks.messageUploads, 0) << "the interval must be strictly exceeded";
    clock.advance(1);
    doc->ProcessingCycle();
    EXPECT_EQ(hooks.messageUploads, 1);
    EXPECT_EQ(doc->lastFtpTime, clock.now());

    doc->settings().ViewState = 3;
    clock.advance(61);
    doc->ProcessingCycle();
    EXPECT_EQ(hooks.chartUploads, 1);

    // Other views only reset the timer.
    doc->settings().ViewState = 0;
    clock.advance(61);
    doc->ProcessingCycle();
    EXPECT_EQ(hooks.messageUploads + hooks.chartUploads, 2);
    EXPECT_EQ(doc->lastFtpTime, clock.now());

    // Off: nothing ever.
    doc->settings().FTPseconds = 0;
    doc->settings().ViewState = 1;
    clock.advance(100000);
    doc->ProcessingCycle();
    EXPECT_EQ(hooks.messageUploads, 1);
}

// The document only calls the upload hook and never writes FTPfile itself. serviceOutputs runs
// once on every cycle.
TEST_F(DocumentTest, TheOutputsWriteTheUploadedFileAndAreServedEveryCycle) {
    doc->settings().FTPseconds = 10;
    doc->settings().ViewState = 1;
    doc->settings().FTPfile = "now.txt";
    clock.advance(11);
    doc->ProcessingCycle();
    EXPECT_EQ(hooks.messageUploads, 1);
    EXPECT_FALSE(fs::exists(tmp / "now.txt")) << "written whole (or not) by the outputs";
    doc->ProcessingCycle();
    EXPECT_EQ(hooks.services, 2);
}

// The socket is checked before any capture device is opened. Opens count as 1 (failed start), 2
// (failed playback), 3 (start whose device fails, then closed), 4 (playback, closed at its end)
// and 5 (paced playback, closed when it finishes within ten cycles).
TEST_F(DocumentTest, TheUdpSocketComesBeforeAnyDeviceAndLastsAsLongAsThePlayback) {
    doc->settings().UdpFlag = 1;
    hooks.udpWorks = false;
    doc->StartProcessing();
    EXPECT_EQ(capture.openCount, 0) << "checked first, then started";
    EXPECT_FALSE(doc->running);
    const fs::path wav = tmp / "short.wav";
    writeWav(wav, 3 * CSelvaneDoc::kPlaybackBlock);
    EXPECT_FALSE(doc->PlaybackFile(wav.string()).opened);
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 0u);

    hooks.udpWorks = true;
    capture.failures["open"] = 1;
    doc->StartProcessing();
    EXPECT_EQ(hooks.udpCloses, 1) << "the socket goes when capture cannot start";
    capture.failures.clear();
    ASSERT_TRUE(doc->PlaybackFile(wav.string()).opened);
    EXPECT_EQ(hooks.udpOpens, 4);
    EXPECT_EQ(hooks.udpCloses, 2) << "closed at the end of the playback";
    EXPECT_GE(hooks.services, 3) << "served after every block";

    // Played by the processing cycle: the same, and served each cycle.
    ASSERT_TRUE(doc->StartPacedPlayback(wav.string()));
    EXPECT_EQ(hooks.udpOpens, 5);
    for (int i = 0; i < 10 && doc->playing; ++i) doc->ProcessingCycle();
    EXPECT_FALSE(doc->playing);
    EXPECT_EQ(hooks.udpCloses, 3);
}

// Frequency control runs in DGPS mode with DgpsAfc set, even on cycles with no buffer, and stops
// as soon as DgpsAfc is cleared.
TEST_F(DocumentTest, DgpsFrequencyControlRunsEveryCycleOnlyInDgpsModeWithAfc) {
    doc->settings().DgpsAfc = 1;
    doc->ProcessingCycle();
    EXPECT_EQ(bank->afcCalls, 0) << "VHF mode";
    doc->SelectMode(Mode::Dgps);
    doc->ProcessingCycle();
    doc->ProcessingCycle();
    EXPECT_EQ(bank->afcCalls, 2) << "also without any audio buffer";
    doc->settings().DgpsAfc = 0;
    doc->ProcessingCycle();
    EXPECT_EQ(bank->afcCalls, 2);
}

// While cycleBusy is set the cycle returns at once. While the hooks report sorting it also feeds
// nothing and must leave cycleBusy false. The waiting buffer is fed once both are clear.
TEST_F(DocumentTest, CycleIsNotReenteredAndWaitsWhileTheStoreIsSorted) {
    doc->StartProcessing();
    capture.deliver(second(1));
    doc->cycleBusy = true;
    doc->ProcessingCycle();
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 0u);
    doc->cycleBusy = false;
    hooks.sortingNow = true;
    doc->ProcessingCycle();
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 0u);
    EXPECT_FALSE(doc->cycleBusy);
    hooks.sortingNow = false;
    doc->ProcessingCycle();
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 48000u);
}

// Each failed step shows "On <step>.." followed by the device's text for the injected code. A
// prepare failure is reported once per buffer (1 + 4 boxes) and the start carries on. Add and
// start failures leave the run stopped and the device closed.
TEST_F(DocumentTest, CaptureFailuresShowTheStepAndTheDeviceText) {
    capture.failures["open"] = 4;
    doc->StartProcessing();
    EXPECT_FALSE(doc->running);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], "On opening the wave device..device already allocated");
    EXPECT_FALSE(ui.processTimer);

    capture.failures.clear();
    capture.failures["prepare"] = 7;
    doc->StartProcessing();
    EXPECT_TRUE(doc->running) << "a failed preparation is reported and opening goes on";
    EXPECT_EQ(ui.boxes.back(), "On preparing buffer ..memory allocation error");
    EXPECT_EQ(ui.boxes.size(), 1u + 4u);
    doc->StopProcessing();

    capture.failures.clear();
    capture.failures["add"] = 11;
    doc->StartProcessing();
    EXPECT_FALSE(doc->running);
    EXPECT_EQ(ui.boxes.back(), "On adding buffer ..invalid parameter passed");
    EXPECT_FALSE(capture.isOpen) << "a failed start must not keep the device allocated";

    capture.failures.clear();
    capture.failures["start"] = 99;
    doc->StartProcessing();
    EXPECT_FALSE(doc->running);
    EXPECT_EQ(ui.boxes.back(), "On starting recording..Unknown error");
    EXPECT_FALSE(capture.isOpen);

    // After all that, a clean start works.
    capture.failures.clear();
    doc->StartProcessing();
    EXPECT_TRUE(doc->running);
}

// Start and Playback are only enabled when idle, Stop only while running, and Record in both
// states. Spectrum is off in VHF mode. FIR is only enabled and checked with HFmodem2 and FirFlag
// set in NAVTEX mode, and it follows HFmodem2 without reselecting the mode.
TEST_F(DocumentTest, StopClosesEverythingAndCommandsFollowTheState) {
    CommandState idle = doc->commandState();
    EXPECT_TRUE(idle.startEnabled);
    EXPECT_FALSE(idle.stopEnabled);
    EXPECT_TRUE(idle.playbackEnabled);
    EXPECT_TRUE(idle.recordEnabled);
    EXPECT_FALSE(idle.spectrumEnabled) << "no spectrum in VHF mode";

    doc->settings().UdpFlag = 1;
    doc->settings().UdpSourceIdent = "Coast 7";
    // With UDP on, the source ident goes into the title and the socket opens once per start.
    doc->StartProcessing();
    EXPECT_EQ(ui.title(), "Selvane - Coast 7 - processing live signals");
    EXPECT_EQ(hooks.udpOpens, 1);
    CommandState run = doc->commandState();
    EXPECT_FALSE(run.startEnabled);
    EXPECT_TRUE(run.stopEnabled);
    EXPECT_FALSE(run.playbackEnabled);
    EXPECT_TRUE(run.recordEnabled);

    doc->StopProcessing();
    EXPECT_FALSE(doc->running);
    EXPECT_FALSE(capture.isOpen);
    EXPECT_FALSE(ui.processTimer);
    EXPECT_FALSE(ui.refreshTimer);
    EXPECT_EQ(hooks.udpCloses, 1);
    EXPECT_EQ(ui.title(), "Selvane - processing stopped");

    doc->settings().HFmodem2 = 1;
    doc->settings().FirFlag = 1;
    doc->SelectMode(Mode::Navtex);
    CommandState nav = doc->commandState();
    EXPECT_TRUE(nav.spectrumEnabled);
    EXPECT_TRUE(nav.navtexChecked);
    EXPECT_FALSE(nav.vhfChecked);
    EXPECT_TRUE(nav.firEnabled);
    EXPECT_TRUE(nav.firChecked);
    doc->settings().HFmodem2 = 0;
    EXPECT_FALSE(doc->commandState().firChecked);
    EXPECT_FALSE(doc->commandState().firEnabled);
}

// Exactly one mode flag is set after each selection. VHF forces the view back to 0, while the
// HF-type modes keep view 2. The NAVTEX title is the same with UDP on, and a view number outside
// the known ones leaves the view as it was.
TEST_F(DocumentTest, ModeAndViewCommandsSetFlagsViewAndTitles) {
    doc->SelectView(2);
    doc->SelectMode(Mode::Hf);
    EXPECT_EQ(doc->settings().ViewState, 2) << "HF keeps the spectrum view";
    EXPECT_EQ(ui.title(), "Selvane - MF/HF DSC mode");
    doc->SelectMode(Mode::Dgps);
    EXPECT_EQ(ui.title(), "Selvane - DGPS mode");
    doc->SelectMode(Mode::Navtex);
    EXPECT_EQ(ui.title(), "Selvane - Navtex mode - hunting for sync");
    EXPECT_EQ(doc->settings().ViewState, 2);
    doc->SelectMode(Mode::Vhf);
    EXPECT_EQ(doc->settings().ViewState, 0) << "no spectrum in VHF mode";
    EXPECT_EQ(ui.title(), "Selvane - VHF DSC mode");
    const Settings& s = doc->settings();
    EXPECT_EQ(s.VHFflag + s.HFflag + s.NavtexFlag + s.DgpsFlag, 1);

    doc->SelectView(1);
    EXPECT_EQ(ui.title(), "Selvane - Message view");
    doc->settings().UdpFlag = 1;
    doc->SelectView(0);
    EXPECT_EQ(ui.title(), "Selvane - Selvane 1 - Demodulator view");
    doc->SelectMode(Mode::Navtex);
    EXPECT_EQ(ui.title(), "Selvane - Navtex mode - hunting for sync") << "fixed with UDP too";
    doc->SelectView(7);
    EXPECT_EQ(doc->settings().ViewState, 0) << "an unknown view is ignored";
}

// Reads a whole file.
std::vector<std::uint8_t> slurp(const fs::path& p) {
    // An empty vector comes back when the file cannot be opened, because the stream then reads
    // nothing.
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian 32-bit value at `at`. The top byte is cast first, because shifting a
// promoted int left by 24 overflows for bytes of 128 and up.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST_F(DocumentTest, RecordingFromIdleCapturesProcessesAndCompletesTheHeader) {
    // Local time 7 December 2026, 14:30:05 (local = UTC here).
    clock.set(1796653805);
    // A recording started from idle also starts processing. The file name is built from the clock,
    // and the playback reset is applied.
    doc->StartRecording();
    ASSERT_TRUE(doc->recording);
    EXPECT_TRUE(doc->running) << "a recording started from idle is also processed";
    EXPECT_EQ(ui.title(), "Selvane - processing and recording live signals");
    EXPECT_EQ(bank->playbackResets, 1);
    const fs::path file = tmp / "1207143005.wav";
    ASSERT_TRUE(fs::exists(file));

    capture.deliver(second(10));
    doc->ProcessingCycle();
    std::vector<std::uint8_t> partial(1234, 20);
    capture.deliver(partial);
    doc->ProcessingCycle();
    // A partly filled buffer is recorded and fed only up to the bytes captured.
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 48000u + 1234u);

    doc->StopProcessing();
    EXPECT_FALSE(doc->recording);
    EXPECT_FALSE(doc->running);
    std::vector<std::uint8_t> bytes = slurp(file);
    // The two size fields are patched on stop: the file is 46 + n bytes, offset 4 holds n + 38
    // (the file less its first 8 bytes), and offset 42 holds n.
    const std::uint32_t n = 48000 + 1234;
    ASSERT_EQ(bytes.size(), n + 46u);
    EXPECT_EQ(le32(bytes, 4), n + 38);
    EXPECT_EQ(le32(bytes, 42), n);
    EXPECT_EQ(bytes[46], 10);
    EXPECT_EQ(bytes.back(), 20);
}

TEST_F(DocumentTest, RecordingJoinsARunningCaptureAndAFailedCaptureLeavesNoFile) {
    doc->StartProcessing();
    capture.deliver(second(1));
    // Audio fed before StartRecording is not written, so only the next 48000 bytes are counted.
    doc->ProcessingCycle();  // before the recording: not written
    doc->StartRecording();
    EXPECT_TRUE(doc->recording);
    EXPECT_EQ(capture.openCount, 1) << "joins the running capture";
    capture.deliver(second(2));
    doc->ProcessingCycle();
    EXPECT_EQ(doc->recordedBytes(), 48000u);
    doc->StopProcessing();

    for (auto& e : fs::directory_iterator(tmp)) fs::remove(e.path());
    // When the capture cannot open, the recording file created for it must be removed again.
    capture.failures["open"] = 2;
    doc->StartRecording();
    EXPECT_FALSE(doc->recording);
    EXPECT_FALSE(doc->running);
    EXPECT_TRUE(fs::is_empty(tmp)) << "no empty recording is left behind";
}

void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Builds a 46-byte header, then writes the RIFF size (audio + 38) and the data size (audio)
// little-endian at offsets 4 and 42, then the audio bytes.
void writeWav(const fs::path& p, std::uint32_t audio, std::uint8_t value) {
    std::vector<std::uint8_t> file = {'R',  'I',  'F', 'F', 0,    0,    0, 0, 'W', 'A', 'V', 'E',
                                      'f',  'm',  't', ' ', 18,   0,    0, 0, 1,   0,   1,   0,
                                      0x80, 0xBB, 0,   0,   0x80, 0xBB, 0, 0, 1,   0,   8,   0,
                                      0,    0,    'd', 'a', 't',  'a',  0, 0, 0,   0};
    for (int i = 0; i < 4; ++i) {
        file[4 + i] = static_cast<std::uint8_t>((audio + 38) >> (8 * i));
        file[42 + i] = static_cast<std::uint8_t>(audio >> (8 * i));
    }
    file.insert(file.end(), audio, value);
    writeFile(p, file);
}

// Playback feeds every file byte as a sample, header included, then silence of value 128: 48000
// bytes in VHF and 528000 (11 × 48000) in the other modes. Each playback resets the bank once,
// restores the plain title and leaves the refresh timer off.
TEST_F(DocumentTest, PlaybackFeedsEveryModeAndOneRingSpanOfSilence) {
    const fs::path wav = tmp / "rec.wav";
    writeWav(wav, 1000, 90);
    const std::vector<std::uint8_t> file = slurp(wav);

    struct Case {
        Mode mode;
        DemodEntry entry;
        std::size_t tail;
    } cases[] = {{Mode::Vhf, DemodEntry::Vhf, 48000},
                 {Mode::Hf, DemodEntry::Hf, 528000},
                 {Mode::Navtex, DemodEntry::Hf, 528000},
                 {Mode::Dgps, DemodEntry::Dgps, 528000}};
    for (const Case& c : cases) {
        bank->samples.clear();
        bank->bytes.clear();
        doc->SelectMode(c.mode);
        PlaybackReport r = doc->PlaybackFile(wav.string());
        ASSERT_TRUE(r.opened) << r.error;
        EXPECT_EQ(r.fileSamples, file.size());
        EXPECT_EQ(r.silenceSamples, c.tail);
        ASSERT_EQ(bank->samples[c.entry], file.size() + c.tail);
        const auto& fed = bank->bytes[c.entry];
        EXPECT_TRUE(std::equal(file.begin(), file.end(), fed.begin()))
            << "the header bytes are fed as samples, then the audio";
        EXPECT_TRUE(std::all_of(fed.begin() + static_cast<long>(file.size()), fed.end(),
                                [](std::uint8_t b) { return b == 128; }));
        EXPECT_FALSE(doc->playing);
        EXPECT_EQ(ui.title(), "Selvane");
        EXPECT_FALSE(ui.refreshTimer);
    }
    EXPECT_EQ(bank->playbackResets, 4);
    EXPECT_EQ(bank->afcCalls, 0);
}

TEST_F(DocumentTest, StopEndsPlaybackAtTheNextBlockAndBadFilesAreReported) {
    std::vector<std::uint8_t> raw(48000 * 3, 140);
    // A first byte of 'R' alone is not a valid header, so the file is refused with a message box
    // and nothing is fed.
    raw[0] = 'R';  // not a WAV at all: refused, not played as garbage
    const fs::path junk = tmp / "junk.wav";
    writeFile(junk, raw);
    PlaybackReport bad = doc->PlaybackFile(junk.string());
    EXPECT_FALSE(bad.opened);
    EXPECT_FALSE(doc->playing);
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 0u);

    PlaybackReport missing = doc->PlaybackFile((tmp / "nothing-here.wav").string());
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(ui.boxes.back(), "Cannot open the wave file.");

    // Stop pressed during the third block.
    const fs::path good = tmp / "good.wav";
    writeWav(good, 96000);
    // onPump runs each time the interface is pumped between playback blocks. Stopping on the third
    // pump ends playback with exactly three blocks fed and stoppedEarly set.
    ui.onPump = [this] {
        if (ui.pumps == 3) doc->StopProcessing();
    };
    PlaybackReport r = doc->PlaybackFile(good.string());
    EXPECT_TRUE(r.stoppedEarly);
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 3 * CSelvaneDoc::kPlaybackBlock);
    EXPECT_FALSE(doc->playing);
}

// Serial NAVTEX opens the configured port as "rate,n,8,1" and no capture device. Each tick reads
// in chunks of at most 511 bytes until a read returns 0 (1200 = 511 + 511 + 178). Because a tick
// then skips the cycle, a passed end time does not stop the run. An open failure clears
// EnableNavtexSerial.
TEST_F(DocumentTest, SerialNavtexInputIsOpenedReadAndReportedOnFailure) {
    doc->settings().EnableNavtexSerial = 1;
    doc->settings().NavtexSerialPort = 3;
    doc->settings().NavtexSerialRate = 4800;
    doc->SelectMode(Mode::Navtex);
    doc->StartProcessing();
    EXPECT_FALSE(capture.isOpen) << "serial NAVTEX input uses no sound card";
    EXPECT_TRUE(doc->running);
    EXPECT_EQ(serial.openedPort, 3);
    EXPECT_EQ(serial.openedOptions.lineSettings, "4800,n,8,1");
    EXPECT_EQ(hooks.serialResets, 1);
    EXPECT_EQ(ui.title(), "Selvane - processing serial signals");

    // More than 511 bytes waiting are read in several reads within one tick.
    for (int i = 0; i < 1200; ++i) serial.incoming.push_back(static_cast<std::uint8_t>(i));
    doc->OnProcessTimer();
    ASSERT_EQ(hooks.serialBytes.size(), 1200u);
    EXPECT_EQ(hooks.serialBytes[1199], static_cast<std::uint8_t>(1199));
    EXPECT_EQ(serial.readSizes, (std::vector<long>{511, 511, 178, 0}));

    // The tick runs the serial read instead of the cycle: no timed end.
    doc->endTime = clock.now() - 1;
    doc->OnProcessTimer();
    EXPECT_TRUE(doc->running);

    doc->StopProcessing();
    EXPECT_EQ(serial.openPorts, 0);
    EXPECT_GE(serial.flushes, 1);

    serial.failWith = platform::SerialError::OpenFailed;
    doc->StartProcessing();
    EXPECT_EQ(ui.boxes.back(), "Error opening port");
    EXPECT_EQ(doc->settings().EnableNavtexSerial, 0) << "the next Start uses the sound card";
}

// Outside NAVTEX mode the port is opened and closed alongside the sound card, but its waiting
// bytes are never read, and the tick runs the audio cycle.
TEST_F(DocumentTest, SerialInputEnabledInDscModeOpensBothButReadsOnlyAudio) {
    doc->settings().EnableNavtexSerial = 1;
    doc->StartProcessing();
    EXPECT_TRUE(capture.isOpen);
    EXPECT_EQ(serial.openPorts, 1);
    serial.incoming.push_back(65);
    capture.deliver(second(5));
    doc->OnProcessTimer();
    EXPECT_TRUE(hooks.serialBytes.empty());
    EXPECT_EQ(bank->samples[DemodEntry::Vhf], 48000u);
    doc->StopProcessing();
    EXPECT_FALSE(capture.isOpen);
    EXPECT_EQ(serial.openPorts, 0);
}

}  // namespace
}  // namespace selvane::core
