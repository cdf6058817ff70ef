#pragma once
// The composition root: builds the document and plugs one object per
// subsystem into it; loads and saves the settings at the points of the
// program's life. Shared by the desktop window and the headless program.
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/decoder_set.h"
#include "core/document.h"
#include "dsc/itu_lookup.h"
#include "platform/key_store.h"
#include "platform/paths.h"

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
};

class Application final : public ClassicOptionActions {
  public:
    explicit Application(ApplicationPlatform platform);
    ~Application() override;

    core::CSelvaneDoc& doc() { return *doc_; }
    const core::CSelvaneDoc& doc() const { return *doc_; }
    const platform::ProgramPaths& paths() const { return platform_.paths; }
    // Whether a decoder for the mode is built in.
    bool decodes(core::Mode mode) const { return decoders_.decodes(mode); }
    dsc::PositionList& positions() { return *positions_; }
    output::OutputRouter& outputs() { return *outputs_; }
    dsc::ShipDatabase& shipDatabase() { return *shipDatabase_; }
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
    // Named configurations 'A'..'O'.
    void loadConfiguration(char letter) override;
    bool saveConfiguration(char letter);
    // The mode commands: selecting NAVTEX also resets its character decoder.
    void selectMode(core::Mode mode);
    // NMEA, JSON, MQTT and RTCM for other programs, and the live audio source.
    ExternalOutputs& externalOutputs() { return *external_; }
    AudioInputSelector& audioInput() { return *input_; }

  private:
    ApplicationPlatform platform_;
    // Declared before the document, which captures through it.
    std::unique_ptr<AudioInputSelector> input_;
    std::unique_ptr<core::CSelvaneDoc> doc_;
    demod::DemodulatorBank* demodulators_ = nullptr;  // owned by the document
    std::unique_ptr<output::OutputRouter> outputs_;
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
    DecoderSet decoders_;
    std::unique_ptr<ExternalOutputs> external_;
    // Serial NAVTEX bytes go to the line assembler; the rest keeps the defaults.
    class Hooks;
    std::unique_ptr<Hooks> hooks_;
};

}  // namespace selvane::app
