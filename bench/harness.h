#pragma once
// The receiver as the benchmarks drive it: the composition root with a fixed
// clock, a user interface that shows nothing and a log directory of its own,
// fed audio straight from memory, one mode at a time. Every committed message
// line is kept in order.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/document.h"
#include "platform/ui.h"

namespace selvane::app {
class Application;
}
namespace selvane::platform {
class FakeClock;
class FakeCapture;
class FakeSerialPorts;
class FileKeyStore;
}  // namespace selvane::bench

namespace selvane::bench {

// The modes a benchmark can run: the four of the receiver, DGPS with each of
// its rate settings.
enum class BenchMode { VhfDsc, HfDsc, Navtex, Dgps100, Dgps200, DgpsAuto };

const char* modeName(BenchMode mode);        // "vhf-dsc", "hf-dsc", "navtex", "dgps-100", ...
bool parseMode(const std::string& text, BenchMode& mode);
core::Mode receiverMode(BenchMode mode);
// The --mode word of the headless program and the --set options it needs.
std::vector<std::string> headlessArguments(BenchMode mode);

class DecoderHarness {
  public:
    // `overrides` are KEY=VALUE settings applied after the mode is selected.
    explicit DecoderHarness(BenchMode mode, const std::vector<std::string>& overrides = {});
    ~DecoderHarness();
    DecoderHarness(const DecoderHarness&) = delete;
    DecoderHarness& operator=(const DecoderHarness&) = delete;

    // Unsigned 8-bit samples at 48 kHz, as the sound card delivers them.
    void feed(const std::uint8_t* samples, std::size_t count);
    void feed(const std::vector<std::uint8_t>& samples) { feed(samples.data(), samples.size()); }
    // One ring span of silence (value 128), so that a transmission at the end
    // of the audio is read out; playback ends every file with the same.
    void flush();

    const std::vector<std::string>& lines() const { return lines_; }
    void clearLines() { lines_.clear(); }
    core::CSelvaneDoc& doc();
    app::Application& app() { return *app_; }

  private:
    BenchMode mode_;
    std::filesystem::path dir_;
    std::unique_ptr<platform::FakeClock> clock_;
    std::unique_ptr<platform::UserInterface> ui_;
    std::unique_ptr<platform::FakeCapture> capture_;
    std::unique_ptr<platform::FakeSerialPorts> serial_;
    std::unique_ptr<platform::FileKeyStore> keys_;
    std::unique_ptr<app::Application> app_;
    std::vector<std::string> lines_;
    static constexpr std::size_t kCycleSamples = 12000;  // a processing cycle's share of audio
    std::size_t sinceCycle_ = 0;
};

// Float audio (full scale 1) to the receiver's 8-bit samples, quantised as
// the signal generator writes its recordings.
std::vector<std::uint8_t> toUnsigned8(const float* audio, std::size_t count);

// Processor time of the calling thread, in seconds.
double threadCpuSeconds();

}  // namespace selvane::bench
