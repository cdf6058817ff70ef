#include "app/application.h"

#include "app/settings_table.h"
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

namespace selvane::app {

class Application::Hooks final : public core::DocumentHooks {
  public:
    explicit Hooks(navtex::NavtexLineAssembler& lines) : lines_(lines) {}
    void serialNavtexByte(std::uint8_t byte) override { lines_.serialNavtexByte(byte); }
    void resetSerialInput() override { lines_.resetSerialInput(); }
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
};

Application::Application(ApplicationPlatform platform) : platform_(platform) {
    doc_ = std::make_unique<core::CSelvaneDoc>(core::DocumentPlatform{
        platform_.clock, platform_.ui, platform_.capture, platform_.serialPorts});
    core::CSelvaneDoc& doc = *doc_;
    auto bank =
        std::make_unique<demod::DemodulatorBank>(doc.settings(), doc.rings(), doc.decoderPort());
    demodulators_ = bank.get();
    doc.attachDemodulators(std::move(bank));

    core::Settings& settings = doc.settings();
    outputs_ = std::make_unique<output::OutputRouter>(settings, platform_.clock);
    outputs_->logs().setProblemReport([&ui = platform_.ui](const std::string& text) {
        ui.messageBox(text, platform::BoxKind::Warning);
    });
    shipDatabase_ = std::make_unique<dsc::ShipDatabase>(platform_.paths, settings);
    positions_ = std::make_unique<dsc::PositionList>(platform_.clock);
    dscCalls_ = std::make_unique<dsc::DscCallDecoder>(settings, doc.rings(), doc.messages(),
                                                      *outputs_, *shipDatabase_, platform_.clock,
                                                      *positions_, doc.monitoringFrequency);
    dscDecoder_ = std::make_unique<dsc::DscDecoder>(settings, doc.rings(), *dscCalls_);
    decoders_.dsc = dscDecoder_.get();

    navtexShared_ = std::make_unique<navtex::NavtexShared>();
    navtexLines_ = std::make_unique<navtex::NavtexLineAssembler>(
        settings, doc.messages(), *outputs_, platform_.clock, platform_.ui, *navtexShared_);
    navtexDecoder_ = std::make_unique<navtex::NavtexCharDecoder>(
        settings, doc.rings(), doc.messages(), platform_.ui, *navtexShared_, *navtexLines_);
    decoders_.navtex = navtexDecoder_.get();
    hooks_ = std::make_unique<Hooks>(*navtexLines_);
    doc.attachHooks(hooks_.get());

    dgpsDecoder_ = std::make_unique<dgps::DgpsDecoder>(settings, doc.rings(), doc.messages(),
                                                       *outputs_, platform_.clock, platform_.paths);
    decoders_.dgps = dgpsDecoder_.get();
    spectrum_ = std::make_unique<demod::SpectrumDisplay>(settings, platform_.ui);
    decoders_.spectrum = spectrum_.get();
    doc.attachDecoders(&decoders_);

    itu_ = std::make_unique<dsc::ItuLookup>(settings, doc.messages(), platform_.ui);
    ituAsync_ = std::make_unique<dsc::AsyncItuLookup>(*itu_);
}

Application::~Application() {
    // A look-up under way is cancelled before what it would write to.
    ituAsync_.reset();
    // The document stops processing before the decoders it calls go away.
    doc_.reset();
}

bool Application::startItuLookup(const std::string& mmsi) {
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
    if (s.LogDirectory.empty()) s.LogDirectory = data;
    if (s.ChartDirectory.empty()) s.ChartDirectory = data + "charts/";
    if (s.ShipInfoDirectory.empty()) s.ShipInfoDirectory = data + "shipinfo/";
    loadSettings(platform_.keyStore, kMainKeyPath, s);
    // A stored message view starts as the spectrum view, except in VHF
    // mode, which has none: there it starts as the demodulator view.
    if (s.ViewState == 1) s.ViewState = s.VHFflag ? 0 : 2;
    if (s.ViewState == 2 && s.VHFflag) s.ViewState = 0;
    if (s.ViewState < 0 || s.ViewState > 3) s.ViewState = 0;
}

bool Application::navtexReceiving() const {
    return navtexShared_->receiving;
}

bool Application::saveMainSettings() {
    return saveSettings(platform_.keyStore, kMainKeyPath, doc_->settings());
}

void Application::loadConfiguration(char letter) {
    auto path = configurationKeyPath(letter);
    if (!path) return;
    // The floating window and the chart arrive with the desktop window; the
    // settings part of loading a configuration is complete here.
    doc_->settings().Floating = 0;
    loadSettings(platform_.keyStore, *path, doc_->settings());
    platform_.ui.requestRedraw();
}

void Application::selectMode(core::Mode mode) {
    doc_->SelectMode(mode);
    if (mode == core::Mode::Navtex) navtexDecoder_->reset();
}

void Application::resetNavtexDecoder() {
    navtexDecoder_->reset();
}

void Application::setDgpsRateBox(std::function<void()> show, std::function<void()> destroy) {
    hooks_->showRateBox = std::move(show);
    hooks_->destroyRateBox = std::move(destroy);
}

bool Application::saveConfiguration(char letter) {
    auto path = configurationKeyPath(letter);
    if (!path) return false;
    return saveSettings(platform_.keyStore, *path, doc_->settings());
}

}  // namespace selvane::app
