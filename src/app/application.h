#pragma once
// The composition root: builds the document and plugs one object per
// subsystem into it; loads and saves the settings at the points of the
// program's life. Shared by the desktop window and the headless program.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/decoder_set.h"
#include "app/script_engine.h"
#include "core/document.h"
#include "dsc/itu_lookup.h"
#include "platform/key_store.h"
#include "platform/paths.h"

namespace selvane::chart {
class Chart;
}
namespace selvane::demod {
class DemodulatorBank;
class SpectrumDisplay;
}
namespace selvane::dsc {
class DscCallDecoder;
class DscDecoder;
class PositionList;
class ShipDatabase;
}  // namespace selvane::dsc
namespace selvane::output {
class OutputRouter;
class OutputSet;
}  // namespace selvane::output
namespace selvane::platform {
class AlertWindows;
}
namespace selvane::navtex {
class NavtexCharDecoder;
class NavtexLineAssembler;
struct NavtexShared;
}  // namespace selvane::navtex
namespace selvane::dgps {
class DgpsDecoder;
}

namespace selvane::app {

class AudioInputSelector;
class ExternalOutputs;

struct ApplicationPlatform {
    platform::ProgramPaths paths;
    platform::Clock& clock;
    platform::UserInterface& ui;
    platform::AudioCapture& capture;
    platform::SerialPorts& serialPorts;
    platform::KeyStore& keyStore;
    // The distress, floating and pop-up windows; without them (headless) a
    // distress message is written to stderr.
    platform::AlertWindows* alertWindows = nullptr;
    // The shell "open" of scripts; nullptr: the desktop's opener.
    platform::Shell* shell = nullptr;
};

// Enabled states of the Options > Script commands.
struct ScriptCommandState {
    bool startEnabled = false;  // "Start script": no script is running
    bool abortEnabled = false;  // "Abort script", Escape, X: one is running
};

// A picture of the view to be saved as JPEG at the end of the next paint,
// and what to do once it is written.
struct SnapshotJob {
    std::string path;
    std::function<void()> written;
};

class Application final : public ClassicOptionActions {
  public:
    explicit Application(ApplicationPlatform platform);
    ~Application() override;

    core::CSelvaneDoc& doc() { return *doc_; }
    const core::CSelvaneDoc& doc() const { return *doc_; }
    const platform::ProgramPaths& paths() const { return platform_.paths; }
    const platform::Clock& clock() const { return platform_.clock; }
    platform::UserInterface& ui() { return platform_.ui; }
    // Whether a decoder for the mode is built in.
    bool decodes(core::Mode mode) const { return decoders_.decodes(mode); }
    dsc::PositionList& positions() { return *positions_; }
    output::OutputRouter& outputs();
    // Alerts, floating window, UDP and FTP: what the window's commands and
    // the view call.
    output::OutputSet& outputSet() { return *outputSet_; }
    // The end of a run without a window: with FTP uploads on, the current
    // messages are uploaded once more when asked, and the transfer is waited
    // for so that its result is shown.
    void finishOutputs(bool uploadMessages);
    dsc::ShipDatabase& shipDatabase() { return *shipDatabase_; }
    chart::Chart& chart() { return *chart_; }
    const chart::Chart& chart() const { return *chart_; }
    // What the views show besides the document: the demodulators' state, the
    // spectrum and waterfall, the decoders' tuning and sync state.
    const demod::DemodulatorBank& demodulators() const { return *demodulators_; }
    demod::SpectrumDisplay& spectrum() { return *spectrum_; }
    const dsc::DscDecoder& dscDecoder() const { return *dscDecoder_; }
    const navtex::NavtexCharDecoder& navtexDecoder() const { return *navtexDecoder_; }
    bool navtexReceiving() const;

    // The ITU look-up of a right-clicked MMSI, without waiting for the
    // network: false when one is already under way. poll on the program's
    // thread applies a finished one.
    bool startItuLookup(const std::string& mmsi);
    std::optional<dsc::ItuLookup::Outcome> pollItuLookup();
    bool ituLookupBusy() const;

    // Start-up: directory defaults from the data directory, then the main key;
    // a stored message view (1) starts as the spectrum view (2).
    void loadStartupSettings();
    // Exit: the main key always holds the settings of the last run.
    bool saveMainSettings();
    // After one-run overrides (--set): the chart again when they moved it.
    void settingsOverridden();
    // The pictures the periodic FTP step (and later the alerts) asked for;
    // each request is handed out once.
    std::vector<SnapshotJob> takeSnapshotJobs();
    // A file in the log directory.
    std::string logPath(const std::string& name) const;
    // Named configurations 'A'..'O'.
    void loadConfiguration(char letter) override;
    bool saveConfiguration(char letter);
    // The mode commands: selecting NAVTEX also resets its character decoder.
    void selectMode(core::Mode mode);
    void resetNavtexDecoder();
    // The window's DGPS rate box, shown at the first DGPS sample of a run
    // and taken away when processing stops.
    void setDgpsRateBox(std::function<void()> show, std::function<void()> destroy);

    // Scripts. "Start script" asks for the file and runs it; a file that
    // cannot be opened ends the command without a word. The program's script
    // timer follows scripts().setTimerRequest and calls scripts().step().
    ScriptEngine& scripts() { return *scripts_; }
    void startScript();
    bool startScriptFile(const std::string& path);
    // "Abort script" (command 32920) and the Escape and X keys.
    void abortScript();
    ScriptCommandState scriptCommandState() const;
    // The program's one-second tick: a timed run (/duration) ends on it even
    // while processing is stopped or only serial NAVTEX input is read.
    void onSecondTick();
    // NMEA, JSON, MQTT and RTCM for other programs, and the live audio source.
    ExternalOutputs& externalOutputs() { return *external_; }
    AudioInputSelector& audioInput() { return *input_; }

  private:
    ApplicationPlatform platform_;
    // Declared before the document, which captures through it.
    std::unique_ptr<AudioInputSelector> input_;
    std::unique_ptr<core::CSelvaneDoc> doc_;
    demod::DemodulatorBank* demodulators_ = nullptr;  // owned by the document
    struct Devices;
    std::unique_ptr<Devices> devices_;
    std::unique_ptr<output::OutputSet> outputSet_;
    std::unique_ptr<dsc::ShipDatabase> shipDatabase_;
    std::unique_ptr<dsc::PositionList> positions_;
    std::unique_ptr<dsc::DscCallDecoder> dscCalls_;
    std::unique_ptr<dsc::DscDecoder> dscDecoder_;
    std::unique_ptr<navtex::NavtexShared> navtexShared_;
    std::unique_ptr<navtex::NavtexLineAssembler> navtexLines_;
    std::unique_ptr<navtex::NavtexCharDecoder> navtexDecoder_;
    std::unique_ptr<dgps::DgpsDecoder> dgpsDecoder_;
    std::unique_ptr<demod::SpectrumDisplay> spectrum_;
    std::unique_ptr<dsc::ItuLookup> itu_;
    std::unique_ptr<dsc::AsyncItuLookup> ituAsync_;
    std::unique_ptr<chart::Chart> chart_;
    DecoderSet decoders_;
    std::unique_ptr<ExternalOutputs> external_;
    std::unique_ptr<platform::Shell> ownShell_;
    std::unique_ptr<ScriptEngine> scripts_;
    // Serial NAVTEX bytes go to the line assembler; uploads and the UDP
    // socket to the outputs; the rest keeps the defaults.
    class Hooks;
    std::unique_ptr<Hooks> hooks_;
};

}  // namespace selvane::app
