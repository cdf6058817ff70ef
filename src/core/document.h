#pragma once
// CSelvaneDoc: the one long-lived document. It owns the settings, the decoder
// rings, the capture buffers and the processing control, and one object per
// subsystem behind a narrow interface (demodulators, decoders, hooks of the
// outputs). The view's timers run ProcessingCycle four times a second.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/decoder_rings.h"
#include "core/demodulators.h"
#include "core/document_hooks.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "platform/audio_capture.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/ui.h"

namespace selvane::core {

class PlaybackSource;
class WaveRecorder;

enum class Mode { Vhf, Hf, Navtex, Dgps };

// What the document reaches the world through.
struct DocumentPlatform {
    platform::Clock& clock;
    platform::UserInterface& ui;
    platform::AudioCapture& capture;
    platform::SerialPorts& serialPorts;
};

// Enabled and checked states of the commands, for menus and tool bars.
struct CommandState {
    bool startEnabled = false;
    bool stopEnabled = false;
    bool playbackEnabled = false;
    bool recordEnabled = false;
    bool vhfChecked = false, hfChecked = false, navtexChecked = false, dgpsChecked = false;
    bool signalChecked = false, messagesChecked = false;
    bool spectrumEnabled = false, spectrumChecked = false;
    bool autoTuneChecked = false, altModemChecked = false;
    bool firEnabled = false, firChecked = false;
};

// How often the demodulators called each decoder.
struct DecoderCallCounts {
    std::uint64_t dsc = 0, navtex = 0, rtcm100 = 0, rtcm200 = 0;
};

// What a playback run did, for the headless program's report.
struct PlaybackReport {
    bool opened = false;
    std::string error;        // why the file could not be played
    std::string description;  // format and how it was fed
    std::uint64_t fileSamples = 0;
    std::uint64_t silenceSamples = 0;
    bool stoppedEarly = false;
};

class CSelvaneDoc {
  public:
    static constexpr int kCaptureBuffers = 4;
    static constexpr std::size_t kPlaybackBlock = 512;

    explicit CSelvaneDoc(DocumentPlatform platform);
    ~CSelvaneDoc();
    CSelvaneDoc(const CSelvaneDoc&) = delete;
    CSelvaneDoc& operator=(const CSelvaneDoc&) = delete;

    // Wiring of the subsystems (done once by the composition root).
    void attachDemodulators(std::unique_ptr<DemodulatorBank> bank);
    void attachHooks(DocumentHooks* hooks);  // not owned; nullptr = defaults
    DecoderPort& decoderPort();              // the port handed to the demodulators
    void attachDecoders(DecoderPort* port);  // not owned; nullptr = none

    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }
    DecoderRings& rings() { return rings_; }
    const DecoderRings& rings() const { return rings_; }
    MessageStore& messages() { return messages_; }
    const MessageStore& messages() const { return messages_; }

    // Processing control.
    void ProcessingCycle();
    void ReadSerialInput();
    // One tick of ProcessTimer: serial NAVTEX input, or the processing cycle.
    void OnProcessTimer();
    void StartProcessing();
    void StopProcessing();
    // "Playback": asks for the file, then plays it (paced when
    // pacedPlayback is set).
    void PlaybackWaveFile();
    // Plays the whole file at once, pumping events between blocks.
    PlaybackReport PlaybackFile(const std::string& path);
    // Plays the file paced by the processing cycle, one second of audio per
    // cycle, so that the displays follow it; false when it cannot be played.
    bool StartPacedPlayback(const std::string& path);
    // Whether "Playback" is paced (the desktop window) or runs at once.
    bool pacedPlayback = false;
    void StartRecording();

    // Mode and view commands (the setup dialogs are the caller's).
    void SelectMode(Mode mode);
    Mode mode() const;
    void SelectView(int viewState);
    CommandState commandState() const;
    // Asks the views to redraw.
    void requestRedraw() { platform_.ui.requestRedraw(); }

    // The title for a mode or view event: the fixed text, or with UDP output
    // on "Selvane - " + UdpSourceIdent + suffix.
    std::string identTitle(const char* fixed, const char* suffix) const;

    // Processing-control fields.
    bool running = false;
    bool playing = false;
    bool recording = false;
    bool cycleBusy = false;
    bool serialBusy = false;
    std::int64_t endTime = 0;
    std::int64_t lastFtpTime = 0;
    int monitoringFrequency = -1;
    bool baudBoxShown = false;
    int captureIndex = 0;

    // Sound-card table: ids 0..3 of the devices found, -1 = default device.
    std::array<int, 5> soundcardIds{-1, -1, -1, -1, -1};
    std::array<std::string, 5> soundcardNames{};

    bool captureOpen() const { return captureOpen_; }
    bool serialOpen() const { return serialPort_ != nullptr; }
    std::uint64_t samplesProcessed() const { return samplesProcessed_; }
    const DecoderCallCounts& decoderCalls() const { return relay_.counts; }
    std::uint64_t recordedBytes() const;

    // Passes samples to the demodulator of the selected mode, as the
    // processing cycle and playback do (benchmarks feed audio this way).
    void feed(const std::uint8_t* samples, std::size_t count);

  private:
    bool OpenCapture();
    void CloseCapture();
    // Samples of silence (128) through the demodulator of the mode.
    void feedSilence(std::size_t samples);
    bool OpenSerialPort();
    // Opens the file, shows why when it cannot be played; then the silence
    // tail, the title and the demodulators' playback reset.
    std::unique_ptr<PlaybackSource> beginPlayback(const std::string& path, std::string& error);
    void feedPacedPlayback();
    void endPacedPlayback();
    // The UDP socket made for a playback goes with it (unless a live run
    // has started meanwhile).
    void closePlaybackSocket();
    void resetForLiveStart();
    std::string recordingPath() const;
    // A file in the log directory.
    std::string logPath(const std::string& name) const;
    void setTitle(const std::string& t) { platform_.ui.setTitle(t); }

    DocumentPlatform platform_;
    Settings settings_;
    DecoderRings rings_;
    MessageStore messages_;
    std::unique_ptr<DemodulatorBank> demodulators_;
    DocumentHooks defaultHooks_;
    DocumentHooks* hooks_ = &defaultHooks_;

    // Forwards the demodulators' calls to the attached decoders, if any.
    // Counts the calls, so that a run can report what it did.
    class PortRelay final : public DecoderPort {
      public:
        DecoderPort* target = nullptr;
        DecoderCallCounts counts;
        void dscDecodeAttempt() override {
            ++counts.dsc;
            if (target) target->dscDecodeAttempt();
        }
        void navtexCharacter() override {
            ++counts.navtex;
            if (target) target->navtexCharacter();
        }
        void rtcmDecode100() override {
            ++counts.rtcm100;
            if (target) target->rtcmDecode100();
        }
        void rtcmDecode200() override {
            ++counts.rtcm200;
            if (target) target->rtcmDecode200();
        }
        void spectrumSamples(const int* x, std::size_t count) override {
            if (target) target->spectrumSamples(x, count);
        }
        void spectrumBytes(const std::uint8_t* bytes, std::size_t count) override {
            if (target) target->spectrumBytes(bytes, count);
        }
    } relay_;

    std::array<platform::CaptureBuffer, kCaptureBuffers> captureBuffers_{};
    std::array<std::uint8_t, platform::kCaptureBufferBytes> workBuffer_{};
    bool captureOpen_ = false;
    bool playbackSocket_ = false;

    std::unique_ptr<WaveRecorder> recorder_;
    std::unique_ptr<PlaybackSource> pacedSource_;
    std::unique_ptr<platform::SerialPort> serialPort_;
    std::uint64_t samplesProcessed_ = 0;
};

}  // namespace selvane::core
