/*
 * Builds every subsystem around the document and wires them together, then forwards the window's
 * and the headless program's commands to whichever one handles them. The constructor's order
 * matters. The audio selector exists before the document that captures through it. The demodulator
 * bank is handed over to the document. The DSC, NAVTEX and DGPS decoders and the spectrum are
 * collected in decoders_ and attached once all of them exist. Hooks carry the document's calls for
 * serial NAVTEX, uploads, UDP and output servicing to the line assembler and the output sets.
 * Settings pass through the key store at start-up, at exit and for the named configurations.
 */
#include "app/application.h"

#include <cstdio>

#include "app/audio_input.h"
#include "app/external_outputs.h"
#include "app/settings_table.h"
#include "app/terminal_text.h"
#include "chart/chart.h"
#include "demod/demodulator_bank.h"
#include "demod/spectrum.h"
#include "dgps/dgps_decoder.h"
#include "dsc/dsc_call_decoder.h"
#include "dsc/dsc_decoder.h"
#include "dsc/position_list.h"
#include "dsc/ship_database.h"
#include "navtex/navtex_char_decoder.h"
#include "navtex/navtex_line_assembler.h"
#include "navtex/navtex_shared.h"
#include "output/output_router.h"
#include "output/output_set.h"
#include "platform/datagram_socket_linux.h"
#include "platform/ftp_client_curl.h"
#include "platform/shell_linux.h"

namespace selvane::app {

namespace {

// Without a window the distress message is written where the titles go.
class StderrAlertWindows final : public platform::AlertWindows {
  public:
    void showDistress(const std::string& message) override {
        std::fprintf(stderr, "selvane: Distress message received: %s\n",
                     toTerminalUtf8(message).c_str());
    }
    // Nothing is ever reported open, so callers never see a distress or floating window. The other
    // calls do nothing or return default-constructed values.
    bool distressOpen() const override { return false; }
    void openFloating(const platform::WindowFrame&) override {}
    void closeFloating() override {}
    bool floatingOpen() const override { return false; }
    platform::WindowFrame floatingFrame() const override { return {}; }
    void setFloatingLines(const std::string&, const std::string&) override {}
    void showPopUp(const platform::PopUp&) override {}
    void closePopUp() override {}
    platform::ScreenSize screen() const override { return {}; }
};

}  // namespace

// devices_ is declared before outputSet_, so these objects are destroyed after the output set that
// is built on them.
struct Application::Devices {
    platform::LinuxSoundPlayer sound;
    platform::LinuxProgramLauncher launcher;
    platform::PosixDatagramSockets sockets;
    platform::CurlFtpClient ftp;
    StderrAlertWindows stderrWindows;
};

// Each override forwards to one subsystem. The two rate-box functions stay empty until
// setDgpsRateBox fills them; until then those calls do nothing.
class Application::Hooks final : public core::DocumentHooks {
  public:
    Hooks(navtex::NavtexLineAssembler& lines, output::OutputSet& outputs,
          const core::MessageStore& messages, ExternalOutputs& external)
        : lines_(lines), outputs_(outputs), messages_(messages), external_(external) {}
    void serialNavtexByte(std::uint8_t byte) override { lines_.serialNavtexByte(byte); }
    void resetSerialInput() override { lines_.resetSerialInput(); }
    // Uploads from the document's message store, the one given at construction.
    void uploadCurrentMessages() override { outputs_.ftp.uploadCurrentMessages(messages_); }
    void requestChartUpload() override { outputs_.ftp.requestChartUpload(); }
    bool ensureUdpSocket() override { return outputs_.udp.ensureSocket(); }
    void closeUdpSocket() override { outputs_.udp.closeSocket(); }
    // One call services both the output set and the external outputs.
    void serviceOutputs() override {
        outputs_.service();
        external_.service();
    }
    void showDgpsRateBox() override {
        if (showRateBox) showRateBox();
    }
    void destroyDgpsRateBox() override {
        if (destroyRateBox) destroyRateBox();
    }

    std::function<void()> showRateBox;
    std::function<void()> destroyRateBox;

  private:
    navtex::NavtexLineAssembler& lines_;
    output::OutputSet& outputs_;
    const core::MessageStore& messages_;
    ExternalOutputs& external_;
};

Application::Application(ApplicationPlatform platform) : platform_(platform) {
    input_ = std::make_unique<AudioInputSelector>(platform_.capture);
    // The document is given the selector as its capture device, so every open goes through the
    // AudioInput choice.
    doc_ = std::make_unique<core::CSelvaneDoc>(core::DocumentPlatform{
        platform_.clock, platform_.ui, *input_, platform_.serialPorts});
    // The settings live in the document; the selector reads them each time
    // capture is opened.
    input_->useSettings(doc_->settings());
    core::CSelvaneDoc& doc = *doc_;
    auto bank =
        std::make_unique<demod::DemodulatorBank>(doc.settings(), doc.rings(), doc.decoderPort());
    // The pointer is taken before the move, because bank is empty afterwards; the document owns
    // the bank from here on.
    demodulators_ = bank.get();
    doc.attachDemodulators(std::move(bank));

    core::Settings& settings = doc.settings();
    devices_ = std::make_unique<Devices>();
    // Without alert windows from the platform (headless), distress messages go to the stderr
    // writer above.
    platform::AlertWindows& windows =
        platform_.alertWindows ? *platform_.alertWindows : devices_->stderrWindows;
    outputSet_ = std::make_unique<output::OutputSet>(
        settings, platform_.clock, platform_.ui, platform_.paths,
        output::OutputDevices{devices_->sound, devices_->launcher, windows, devices_->sockets,
                              devices_->ftp});
    output::OutputRouter& router = outputSet_->router;
    // The lambda captures only the ui reference, so a problem the logs report becomes a warning
    // box.
    router.logs().setProblemReport([&ui = platform_.ui](const std::string& text) {
        ui.messageBox(text, platform::BoxKind::Warning);
    });
    shipDatabase_ = std::make_unique<dsc::ShipDatabase>(platform_.paths, settings);
    positions_ = std::make_unique<dsc::PositionList>(platform_.clock);
    dscCalls_ = std::make_unique<dsc::DscCallDecoder>(settings, doc.rings(), doc.messages(), router,
                                                      *shipDatabase_, platform_.clock, *positions_,
                                                      doc.monitoringFrequency);
    dscDecoder_ = std::make_unique<dsc::DscDecoder>(settings, doc.rings(), *dscCalls_);
    decoders_.dsc = dscDecoder_.get();

    navtexShared_ = std::make_unique<navtex::NavtexShared>();
    navtexLines_ = std::make_unique<navtex::NavtexLineAssembler>(
        settings, doc.messages(), router, platform_.clock, platform_.ui, *navtexShared_);
    navtexDecoder_ = std::make_unique<navtex::NavtexCharDecoder>(
        settings, doc.rings(), doc.messages(), platform_.ui, *navtexShared_, *navtexLines_);
    decoders_.navtex = navtexDecoder_.get();
    external_ = std::make_unique<ExternalOutputs>(settings, doc.messages(), platform_.ui);
    // The lambda reads external_ each time it is called; external_ is built on the line just
    // before.
    router.setRtcmSink([this](const std::string& bytes) { external_->rtcmBytes(bytes); });
    // Built after the line assembler, the output set and the external outputs, because it keeps
    // references to all three.
    hooks_ = std::make_unique<Hooks>(*navtexLines_, *outputSet_, doc.messages(), *external_);
    doc.attachHooks(hooks_.get());

    dgpsDecoder_ = std::make_unique<dgps::DgpsDecoder>(settings, doc.rings(), doc.messages(),
                                                       router, platform_.clock, platform_.paths);
    decoders_.dgps = dgpsDecoder_.get();
    spectrum_ = std::make_unique<demod::SpectrumDisplay>(settings, platform_.ui);
    decoders_.spectrum = spectrum_.get();
    // Attached by address once all four entries are filled, so the document sees the complete set.
    doc.attachDecoders(&decoders_);

    itu_ = std::make_unique<dsc::ItuLookup>(settings, doc.messages(), platform_.ui);
    ituAsync_ = std::make_unique<dsc::AsyncItuLookup>(*itu_);

    // When no shell is supplied, ownShell_ supplies one and keeps it alive for the Application's
    // lifetime.
    if (!platform_.shell) {
        ownShell_ = std::make_unique<platform::LinuxShell>();
        platform_.shell = ownShell_.get();
    }
    // Mode commands from scripts go through selectMode, so they get the NAVTEX reset too. Log
    // lines go to the router.
    scripts_ = std::make_unique<ScriptEngine>(
        ScriptWorld{doc, platform_.clock, platform_.ui, platform_.serialPorts, *platform_.shell,
                    [this](core::Mode mode) { selectMode(mode); },
                    [this](const std::string& line) { outputs().appendDecodedLog(line); }});

    chart_ = std::make_unique<chart::Chart>(settings, platform_.ui);
}

Application::~Application() {
    // The script engine goes first, because its world refers to the document and to this object.
    scripts_.reset();
    // A look-up under way is cancelled before what it would write to.
    ituAsync_.reset();
    // The document stops processing before the decoders it calls go away.
    doc_.reset();
    // A transfer in progress is ended, and nothing is posted any more.
    outputSet_->ftpWorker.cancel();
    // Cancelling does not wait, so wait() makes sure the worker has stopped before its queue's
    // wakeup is cleared.
    outputSet_->ftpWorker.wait();
    outputSet_->queue.setWakeup(nullptr);
}

output::OutputRouter& Application::outputs() {
    return outputSet_->router;
}

// The final upload happens only when asked and when periodic FTP is on (FTPseconds > 0); finish()
// is always called.
void Application::finishOutputs(bool uploadMessages) {
    if (uploadMessages && doc_->settings().FTPseconds > 0)
        outputSet_->ftp.uploadCurrentMessages(doc_->messages());
    outputSet_->ftp.finish();
}

bool Application::startItuLookup(const std::string& mmsi) {
    // The address is copied from the settings on every start, so a changed setting applies to the
    // next look-up.
    itu_->setSearchAddress(doc_->settings().ItuSearchAddress);
    return ituAsync_->start(mmsi);
}

std::optional<dsc::ItuLookup::Outcome> Application::pollItuLookup() {
    return ituAsync_->poll();
}

bool Application::ituLookupBusy() const {
    return ituAsync_->busy();
}

void Application::loadStartupSettings() {
    core::Settings& s = doc_->settings();
    const std::string& data = platform_.paths.dataDir;
    // Defaults only fill empty fields and are set before the key is read, so stored values, where
    // loaded, replace them.
    if (s.LogDirectory.empty()) s.LogDirectory = data;
    if (s.ChartDirectory.empty()) s.ChartDirectory = data + "charts/";
    if (s.ShipInfoDirectory.empty()) s.ShipInfoDirectory = data + "shipinfo/";
    loadSettings(platform_.keyStore, kMainKeyPath, s);
    // A stored message view starts as the spectrum view, except in VHF
    // mode, which has none: there it starts as the demodulator view.
    if (s.ViewState == 1) s.ViewState = s.VHFflag ? 0 : 2;
    // A stored spectrum view (2) in VHF mode also falls back to the demodulator view (0). For
    // example, 1 becomes 0 with VHFflag set and 2 without it.
    if (s.ViewState == 2 && s.VHFflag) s.ViewState = 0;
    // Anything outside 0 to 3, such as 5 or -1, becomes 0.
    if (s.ViewState < 0 || s.ViewState > 3) s.ViewState = 0;
    // Restored only after the settings are loaded, so the floating window and the chart use the
    // stored values.
    outputSet_->floating.restore();
    chart_->loadFromSettings();
}

void Application::settingsOverridden() {
    chart_->reloadIfSettingsChanged();
}

std::string Application::logPath(const std::string& name) const {
    std::string dir = doc_->settings().LogDirectory;
    // A missing slash is added. For example, "/logs" and "a.txt" give "/logs/a.txt"; an empty
    // directory gives the bare name.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + name;
}

std::vector<SnapshotJob> Application::takeSnapshotJobs() {
    std::vector<SnapshotJob> jobs;
    output::FtpOutput& ftp = outputSet_->ftp;
    if (ftp.takeChartUploadRequest())
        jobs.push_back({ftp.chartImagePath(), [&ftp] { ftp.uploadChartImage(); }});
    return jobs;
}

bool Application::navtexReceiving() const {
    return navtexShared_->receiving;
}

bool Application::saveMainSettings() {
    // The floating window's place is written into the settings first, so it is part of what is
    // saved.
    outputSet_->floating.storePlace();
    return saveSettings(platform_.keyStore, kMainKeyPath, doc_->settings());
}

void Application::loadConfiguration(char letter) {
    auto path = configurationKeyPath(letter);
    // A letter without a key path does nothing.
    if (!path) return;
    // The chart's half of loading a configuration is here, the floating
    // window's through the alert windows.
    outputSet_->floating.closeForConfigurationLoad();
    loadSettings(platform_.keyStore, *path, doc_->settings());
    outputSet_->floating.restore();
    chart_->loadFromSettings();
    platform_.ui.requestRedraw();
}

void Application::selectMode(core::Mode mode) {
    doc_->SelectMode(mode);
    // The document switches mode first; only then is the NAVTEX character decoder reset.
    if (mode == core::Mode::Navtex) navtexDecoder_->reset();
}

void Application::resetNavtexDecoder() {
    navtexDecoder_->reset();
}

void Application::setDgpsRateBox(std::function<void()> show, std::function<void()> destroy) {
    hooks_->showRateBox = std::move(show);
    hooks_->destroyRateBox = std::move(destroy);
}

void Application::startScript() {
    // Does nothing while a script runs. Cancelling the file dialog also ends the command.
    if (!scriptCommandState().startEnabled) return;
    auto path = platform_.ui.chooseOpenFile("Script files (*.txt)|*.txt|All files (*.*)|*.*||",
                                            "txt", "*.txt");
    if (path) startScriptFile(*path);
}

bool Application::startScriptFile(const std::string& path) {
    return scripts_->start(path);
}

void Application::abortScript() {
    scripts_->abort();
}

ScriptCommandState Application::scriptCommandState() const {
    ScriptCommandState s;
    // Both states come from running(), so exactly one of them is enabled.
    s.startEnabled = !scripts_->running();
    s.abortEnabled = scripts_->running();
    return s;
}

void Application::onSecondTick() {
    core::CSelvaneDoc& doc = *doc_;
    // An endTime of 0 means no timed run. For example, /duration set endTime to now plus its
    // seconds, and the first tick at or after it ends the run.
    if (doc.endTime == 0 || platform_.clock.now() < doc.endTime) return;
    scripts_->abort();
    // Processing is stopped only if something is live, playing or recording; the program then
    // quits with status 0.
    if (doc.running || doc.playing || doc.recording) doc.StopProcessing();
    platform_.ui.requestQuit(0);
}

bool Application::saveConfiguration(char letter) {
    // Works like saveMainSettings, but writes to the letter's key; false when the letter has no
    // key path.
    auto path = configurationKeyPath(letter);
    if (!path) return false;
    outputSet_->floating.storePlace();
    return saveSettings(platform_.keyStore, *path, doc_->settings());
}

}  // namespace selvane::app
