/*
 * Builds a complete receiver application for benchmarks: a fake clock, capture and serial ports, a
 * user interface that does nothing, and a file key store. Each harness gets its own temporary
 * directory and runs one benchmark mode, and it records every committed message line. A fixed
 * table maps each benchmark mode to a command-line name, a receiver mode and, for DGPS, a rate
 * setting, and the free functions look modes up there. Audio enters through feed, which runs the
 * document's processing cycle after every 12000 samples however the caller splits the audio. The
 * destructor destroys the application before it deletes the directory.
 */
#include "bench/harness.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "app/application.h"
#include "app/settings_table.h"
#include "platform/fakes/fake_capture.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_serial.h"
#include "platform/key_store_file.h"
#include "platform/ui.h"
#include "siggen/wav.h"

namespace selvane::bench {
// A user interface that shows nothing and keeps nothing, so that a long run
// costs what the decoders cost.
class NullUi final : public platform::UserInterface {
  public:
    void messageBox(const std::string&, platform::BoxKind) override {}
    void setTitle(const std::string&) override {}
    // Never offers a file: every open-file request comes back empty.
    std::optional<std::string> chooseOpenFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return std::nullopt;
    }
    void requestRedraw() override {}
    void setWaitCursor(bool) override {}
    void pumpEvents() override {}
    void startProcessTimer() override {}
    void stopProcessTimer() override {}
    void startRefreshTimer() override {}
    void stopRefreshTimer() override {}
    void requestQuit(int) override {}
};
}  // namespace selvane::bench

namespace selvane::bench {

namespace fs = std::filesystem;

namespace {
// One row per benchmark mode; dgpsBaud is the value written to the DgpsBaud setting, 0, 1 or 2 for
// the three DGPS rows.
struct ModeInfo {
    BenchMode mode;
    const char* name;
    core::Mode receiver;
    int dgpsBaud;  // -1: not DGPS
};
// Each BenchMode has exactly one row here, and parseMode and info both scan the rows in order.
constexpr ModeInfo kModes[] = {
    {BenchMode::VhfDsc, "vhf-dsc", core::Mode::Vhf, -1},
    {BenchMode::HfDsc, "hf-dsc", core::Mode::Hf, -1},
    {BenchMode::Navtex, "navtex", core::Mode::Navtex, -1},
    {BenchMode::Dgps100, "dgps-100", core::Mode::Dgps, 0},
    {BenchMode::Dgps200, "dgps-200", core::Mode::Dgps, 1},
    {BenchMode::DgpsAuto, "dgps-auto", core::Mode::Dgps, 2},
};
// Linear lookup; an enum value with no row throws logic_error rather than falling back to a
// default row.
const ModeInfo& info(BenchMode mode) {
    for (const ModeInfo& m : kModes)
        if (m.mode == mode) return m;
    throw std::logic_error("unknown benchmark mode");
}
// Counts harnesses made in this process, so harnesses made in the same process, whether alive
// together or one after another, get different directories.
int instanceCounter = 0;
}  // namespace

const char* modeName(BenchMode mode) {
    return info(mode).name;
}

// Matching is exact and case sensitive: "vhf-dsc" matches, "VHF-DSC" does not. On no match, mode
// is left untouched and false is returned.
bool parseMode(const std::string& text, BenchMode& mode) {
    for (const ModeInfo& m : kModes)
        if (text == m.name) {
            mode = m.mode;
            return true;
        }
    return false;
}

core::Mode receiverMode(BenchMode mode) {
    return info(mode).receiver;
}

// For the DGPS rows the rate goes in as a setting, e.g. Dgps200 gives --mode dgps --set
// DgpsBaud=1.
std::vector<std::string> headlessArguments(BenchMode mode) {
    const ModeInfo& m = info(mode);
    switch (m.receiver) {
        case core::Mode::Vhf:
            return {"--mode", "vhf"};
        case core::Mode::Hf:
            return {"--mode", "hf"};
        case core::Mode::Navtex:
            return {"--mode", "navtex"};
        case core::Mode::Dgps:
            return {"--mode", "dgps", "--set", "DgpsBaud=" + std::to_string(m.dgpsBaud)};
    }
    return {};
}

// The directory is named selvane-bench-<pid>-<counter>, so the first harness of a process gets
// suffix -0. The fake devices are built in member order before the directory is touched.
DecoderHarness::DecoderHarness(BenchMode mode, const std::vector<std::string>& overrides)
    : mode_(mode),
      dir_(fs::temp_directory_path() / ("selvane-bench-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(instanceCounter++))),
      clock_(std::make_unique<platform::FakeClock>(1796653805)),
      ui_(std::make_unique<NullUi>()),
      capture_(std::make_unique<platform::FakeCapture>()),
      serial_(std::make_unique<platform::FakeSerialPorts>()) {
    // Clears whatever is left under the same name first; only the data folder is created here, and
    // the config path is passed to the key store as is.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    keys_ = std::make_unique<platform::FileKeyStore>((dir_ / "config").string());
    // Both program paths are passed with a trailing slash.
    app_ = std::make_unique<app::Application>(app::ApplicationPlatform{
        platform::ProgramPaths{(dir_ / "data").string() + "/", (dir_ / "config").string() + "/"},
        *clock_, *ui_, *capture_, *serial_, *keys_});
    // Settings are loaded first and the log directory is set afterwards, so this run logs into the
    // temporary data folder whatever the loaded settings say.
    app_->loadStartupSettings();
    core::Settings& s = app_->doc().settings();
    s.LogDirectory = (dir_ / "data").string() + "/";
    // The mode is selected before DgpsBaud and the overrides are written, so both replace whatever
    // selectMode leaves in the settings.
    app_->selectMode(receiverMode(mode));
    // Only the DGPS rows have a dgpsBaud of 0 or more.
    if (info(mode).dgpsBaud >= 0) s.DgpsBaud = info(mode).dgpsBaud;
    for (const std::string& o : overrides) {
        // The first bad override ends construction with invalid_argument carrying the message from
        // applySettingOverride; the overrides before it are already applied.
        if (auto error = app::applySettingOverride(s, o)) throw std::invalid_argument(*error);
    }
    // The listener appends each committed line in commit order; it captures this, which the
    // deleted copy operations keep tied to the object that owns app_.
    app_->doc().messages().setCommitListener(
        [this](const std::string& line, core::MessageStore::Layout) { lines_.push_back(line); });
}

DecoderHarness::~DecoderHarness() {
    // The application is destroyed before the directory is removed, and the error_code form of
    // remove_all keeps a failed removal from throwing out of the destructor.
    app_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

core::CSelvaneDoc& DecoderHarness::doc() {
    return app_->doc();
}

void DecoderHarness::feed(const std::uint8_t* samples, std::size_t count) {
    // The process timer runs the cycle four times for each second of audio
    // the sound card fills; what the cycle does besides taking the audio (the
    // DGPS frequency control) runs as often here.
    while (count > 0) {
        // Takes at most what is left of the current slice. For example, with sinceCycle_ at 9000
        // and 10000 samples in, 3000 go in and a cycle runs, then 7000 start the next slice.
        const std::size_t n = std::min(count, kCycleSamples - sinceCycle_);
        app_->doc().feed(samples, n);
        samples += n;
        count -= n;
        sinceCycle_ += n;
        if (sinceCycle_ == kCycleSamples) {
            app_->doc().ProcessingCycle();
            sinceCycle_ = 0;
        }
    }
}

void DecoderHarness::flush() {
    // VHF DSC gets one second of silence and every other mode eleven; at 48000 samples a second,
    // that is 4 or 44 processing cycles.
    const std::size_t seconds = mode_ == BenchMode::VhfDsc ? 1 : 11;
    // 128 is the midpoint of unsigned 8-bit audio, so this is zero amplitude.
    std::vector<std::uint8_t> silence(48000, 128);
    for (std::size_t i = 0; i < seconds; ++i) feed(silence);
}

std::vector<std::uint8_t> toUnsigned8(const float* audio, std::size_t count) {
    // Converts sample by sample with the signal generator's own converter; a count of 0 gives an
    // empty vector.
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = siggen::toUnsigned8(audio[i]);
    return out;
}

double threadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace selvane::bench
