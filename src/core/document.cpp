#include "core/document.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/playback_source.h"
#include "core/wave_recorder.h"

namespace selvane::core {

namespace {

constexpr const char* kTitleVhf = "Selvane - VHF DSC mode";
constexpr const char* kTitleHf = "Selvane - MF/HF DSC mode";
constexpr const char* kTitleNavtex = "Selvane - Navtex mode - hunting for sync";
constexpr const char* kTitleDgps = "Selvane - DGPS mode";
constexpr const char* kTitleSignal = "Selvane - Demodulator view";
constexpr const char* kTitleSpectrum = "Selvane - Spectrum view";
constexpr const char* kTitleMessages = "Selvane - Message view";
constexpr const char* kTitleLive = "Selvane - processing live signals";
constexpr const char* kTitleSerial = "Selvane - processing serial signals";
constexpr const char* kTitleRecording = "Selvane - processing and recording live signals";
constexpr const char* kTitleStopped = "Selvane - processing stopped";

// One ring span of silence after a played file: a decoder finds a
// transmission only once it has passed through its whole ring.
constexpr std::size_t kTailVhf = 48000;
constexpr std::size_t kTailOther = 11 * 48000;

}  // namespace

CSelvaneDoc::CSelvaneDoc(DocumentPlatform platform) : platform_(platform) {
    lastFtpTime = platform_.clock.now();
    // Sound-card table: the first four capture devices; entry 4 is the default.
    int count = platform_.capture.deviceCount();
    for (int d = 0; d < count && d < 4; ++d) {
        if (auto name = platform_.capture.deviceName(d)) {
            soundcardNames[static_cast<std::size_t>(d)] = *name;
            soundcardIds[static_cast<std::size_t>(d)] = d;
        }
    }
}

CSelvaneDoc::~CSelvaneDoc() {
    // Never leave the device running or a recording without its final header.
    if (running || playing || recording) StopProcessing();
    if (captureOpen_) CloseCapture();
}

void CSelvaneDoc::attachDemodulators(std::unique_ptr<DemodulatorBank> bank) {
    demodulators_ = std::move(bank);
}

void CSelvaneDoc::attachHooks(DocumentHooks* hooks) {
    hooks_ = hooks ? hooks : &defaultHooks_;
}

DecoderPort& CSelvaneDoc::decoderPort() {
    return relay_;
}

void CSelvaneDoc::attachDecoders(DecoderPort* port) {
    relay_.target = port;
}

std::uint64_t CSelvaneDoc::recordedBytes() const {
    return recorder_ ? recorder_->dataBytes() : 0;
}

Mode CSelvaneDoc::mode() const {
    if (settings_.HFflag) return Mode::Hf;
    if (settings_.NavtexFlag) return Mode::Navtex;
    if (settings_.DgpsFlag) return Mode::Dgps;
    return Mode::Vhf;
}

std::string CSelvaneDoc::identTitle(const char* fixed, const char* suffix) const {
    if (settings_.UdpFlag) return "Selvane - " + settings_.UdpSourceIdent + suffix;
    return fixed;
}

void CSelvaneDoc::feed(const std::uint8_t* samples, std::size_t count) {
    samplesProcessed_ += count;
    if (!demodulators_) return;
    // Exactly one mode flag is set; each entry sees the samples of its mode.
    if (settings_.VHFflag) demodulators_->process(DemodEntry::Vhf, samples, count);
    if (settings_.HFflag) demodulators_->process(DemodEntry::Hf, samples, count);
    if (settings_.NavtexFlag) demodulators_->process(DemodEntry::Hf, samples, count);
    if (settings_.DgpsFlag) {
        if (!baudBoxShown && running) {
            hooks_->showDgpsRateBox();
            baudBoxShown = true;
        }
        demodulators_->process(DemodEntry::Dgps, samples, count);
    }
}

void CSelvaneDoc::ProcessingCycle() {
    if (cycleBusy || messages_.sorting() || hooks_->sorting()) return;
    cycleBusy = true;

    const std::int64_t now = platform_.clock.now();
    if (endTime != 0 && now >= endTime) {
        StopProcessing();
        platform_.ui.requestQuit(0);
        cycleBusy = false;
        return;
    }

    platform::CaptureBuffer& buffer = captureBuffers_[static_cast<std::size_t>(captureIndex)];
    if (captureOpen_ && buffer.done()) {
        std::size_t bytes = buffer.bytesRecorded.load(std::memory_order_relaxed);
        if (bytes > workBuffer_.size()) bytes = workBuffer_.size();
        std::copy_n(buffer.data.begin(), bytes, workBuffer_.begin());
        platform_.capture.add(buffer);
        captureIndex = (captureIndex + 1) % kCaptureBuffers;
        if (running) feed(workBuffer_.data(), bytes);
        if (recording && recorder_) recorder_->append(workBuffer_.data(), bytes);
    } else if (captureOpen_ && running && platform_.capture.finished() && !buffer.done()) {
        // A source with an end (a pipe) has delivered its last sample: the
        // last transmission still passes through the rings, then the run ends.
        feedSilence(settings_.VHFflag ? kTailVhf : kTailOther);
        StopProcessing();
    }
    if (playing && pacedSource_) feedPacedPlayback();
    for (const std::string& notice : platform_.capture.takeNotices())
        setTitle("Selvane - audio input: " + notice);

    if (settings_.FTPseconds > 0 && now - lastFtpTime > settings_.FTPseconds) {
        // The hook writes the current-messages file and uploads it.
        if (settings_.ViewState == 1) hooks_->uploadCurrentMessages();
        if (settings_.ViewState == 3) {
            hooks_->requestChartUpload();
            platform_.ui.requestRedraw();
        }
        lastFtpTime = now;
    }

    if (settings_.DgpsAfc && settings_.DgpsFlag && demodulators_) {
        demodulators_->dgpsFrequencyControl();
    }
    hooks_->serviceOutputs();
    cycleBusy = false;
}

void CSelvaneDoc::feedSilence(std::size_t samples) {
    std::array<std::uint8_t, 4800> silence;
    silence.fill(128);
    while (samples > 0) {
        const std::size_t n = std::min(samples, silence.size());
        feed(silence.data(), n);
        samples -= n;
    }
}

void CSelvaneDoc::OnProcessTimer() {
    if (settings_.EnableNavtexSerial && settings_.NavtexFlag)
        ReadSerialInput();
    else
        ProcessingCycle();
}

bool CSelvaneDoc::OpenCapture() {
    platform::AudioCapture& dev = platform_.capture;
    int card = settings_.Soundcard;
    if (card < 0 || card > 4) card = 4;  // a stored value out of range means "Auto"
    platform::CaptureResult e = dev.open(soundcardIds[static_cast<std::size_t>(card)]);
    if (e != 0) {
        std::string text = std::string("On opening the wave device..") + platform::captureErrorText(e);
        // A source that knows more (a network port in use) says it.
        if (const std::string detail = dev.errorDetail(); !detail.empty())
            text += " (" + detail + ")";
        platform_.ui.messageBox(text, platform::BoxKind::Error);
        return false;
    }
    platform::CaptureResult lastAdd = 0;
    for (auto& buffer : captureBuffers_) {
        buffer.bytesRecorded.store(0);
        buffer.flags.store(0);
        e = dev.prepare(buffer);
        if (e != 0)
            platform_.ui.messageBox(
                std::string("On preparing buffer ..") + platform::captureErrorText(e),
                platform::BoxKind::Error);
        lastAdd = dev.add(buffer);
        if (lastAdd != 0)
            platform_.ui.messageBox(
                std::string("On adding buffer ..") + platform::captureErrorText(lastAdd),
                platform::BoxKind::Error);
    }
    captureOpen_ = true;
    if (lastAdd != 0) {
        // Closing here (rather than leaving the device open) lets the next
        // "Start" open it again instead of failing with "already allocated".
        CloseCapture();
        return false;
    }
    e = dev.start();
    if (e != 0) {
        platform_.ui.messageBox(
            std::string("On starting recording..") + platform::captureErrorText(e),
            platform::BoxKind::Error);
        CloseCapture();
        return false;
    }
    captureIndex = 0;
    return true;
}

void CSelvaneDoc::CloseCapture() {
    if (!captureOpen_) return;
    platform::AudioCapture& dev = platform_.capture;
    dev.reset();
    for (auto& buffer : captureBuffers_) {
        if (buffer.flags.load() & platform::CaptureBuffer::kPrepared) dev.unprepare(buffer);
        buffer.flags.store(0);
    }
    dev.close();
    captureOpen_ = false;
}

void CSelvaneDoc::resetForLiveStart() {
    if (demodulators_) demodulators_->resetForStart();
}

void CSelvaneDoc::StartProcessing() {
    const bool serialNavtex = settings_.EnableNavtexSerial && settings_.NavtexFlag;
    // The UDP socket comes first: a configuration error stops "Start" before
    // any device is opened, and no datagram of the run finds it missing.
    if (settings_.UdpFlag && !hooks_->ensureUdpSocket()) return;
    if (!serialNavtex) {
        if (OpenCapture()) {
            captureIndex = 0;
            running = true;
            setTitle(identTitle(kTitleLive, " - processing live signals"));
            platform_.ui.startProcessTimer();
            platform_.ui.startRefreshTimer();
            platform_.ui.requestRedraw();
            resetForLiveStart();
        }
    }
    if (!settings_.EnableNavtexSerial) {
        baudBoxShown = false;
        if (!running) hooks_->closeUdpSocket();
        return;
    }
    if (OpenSerialPort()) {
        hooks_->resetSerialInput();
        running = true;
        setTitle(kTitleSerial);
        platform_.ui.startProcessTimer();
        platform_.ui.startRefreshTimer();
        platform_.ui.requestRedraw();
        baudBoxShown = false;
    }
    if (!running) hooks_->closeUdpSocket();
}

void CSelvaneDoc::StopProcessing() {
    const bool serialNavtex = settings_.EnableNavtexSerial && settings_.NavtexFlag;
    if (running) {
        running = false;
        setTitle(kTitleStopped);
        if (!serialNavtex) CloseCapture();
        platform_.ui.stopProcessTimer();
        platform_.ui.stopRefreshTimer();
    }
    if (playing) {
        playing = false;
        if (pacedSource_) endPacedPlayback();
    }
    if (recording) {
        recording = false;
        running = false;
        CloseCapture();
        if (recorder_) {
            recorder_->finish();
            recorder_.reset();
        }
        platform_.ui.stopProcessTimer();
        platform_.ui.stopRefreshTimer();
    }
    // Capture opened for DSC while serial NAVTEX input was enabled is closed too.
    CloseCapture();
    hooks_->closeUdpSocket();
    if (serialPort_) {
        serialPort_->flush();
        serialPort_.reset();
    }
    if (baudBoxShown) {
        hooks_->destroyDgpsRateBox();
        baudBoxShown = false;
    }
}

void CSelvaneDoc::PlaybackWaveFile() {
    auto path = platform_.ui.chooseOpenFile("Wave files (*.wav)|*.wav||", "wav", "*.wav");
    if (!path) return;
    if (pacedPlayback)
        StartPacedPlayback(*path);
    else
        PlaybackFile(*path);
}

std::unique_ptr<PlaybackSource> CSelvaneDoc::beginPlayback(const std::string& path,
                                                           std::string& error) {
    std::unique_ptr<PlaybackSource> source = PlaybackSource::open(path, error);
    if (!source) {
        if (error.empty()) error = "Cannot open the wave file.";
        platform_.ui.messageBox(error, platform::BoxKind::Error);
        return nullptr;
    }
    // Recordings are replayed into other programs: the datagrams go out as
    // in a live run, from a socket made before the first sample.
    if (settings_.UdpFlag && !running) {
        if (!hooks_->ensureUdpSocket()) {
            error = "The UDP output could not be set up.";
            return nullptr;
        }
        playbackSocket_ = true;
    }
    source->setSilenceTail(settings_.VHFflag ? kTailVhf : kTailOther);
    playing = true;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    setTitle("Selvane - processing wave file " + (ec ? path : full.string()));
    platform_.ui.startRefreshTimer();
    if (demodulators_) demodulators_->resetForPlayback();
    return source;
}

bool CSelvaneDoc::StartPacedPlayback(const std::string& path) {
    std::string error;
    pacedSource_ = beginPlayback(path, error);
    if (!pacedSource_) return false;
    platform_.ui.startProcessTimer();
    platform_.ui.requestRedraw();
    return true;
}

void CSelvaneDoc::feedPacedPlayback() {
    std::array<std::uint8_t, kPlaybackBlock> block{};
    std::size_t fed = 0;
    while (playing && fed < platform::kCaptureBufferBytes) {
        const std::size_t n = pacedSource_->nextBlock(block.data(), block.size());
        if (n == 0) {
            playing = false;
            endPacedPlayback();
            return;
        }
        feed(block.data(), n);
        fed += n;
    }
}

void CSelvaneDoc::closePlaybackSocket() {
    if (playbackSocket_ && !running) hooks_->closeUdpSocket();
    playbackSocket_ = false;
}

void CSelvaneDoc::endPacedPlayback() {
    pacedSource_.reset();
    closePlaybackSocket();
    if (!running) {
        platform_.ui.stopProcessTimer();
        platform_.ui.stopRefreshTimer();
    }
    setTitle("Selvane");
    platform_.ui.requestRedraw();
}

PlaybackReport CSelvaneDoc::PlaybackFile(const std::string& path) {
    PlaybackReport report;
    std::unique_ptr<PlaybackSource> source = beginPlayback(path, report.error);
    if (!source) return report;
    report.opened = true;
    report.description = source->describe();
    platform_.ui.setWaitCursor(true);

    std::array<std::uint8_t, kPlaybackBlock> block{};
    std::uint64_t fed = 0;
    while (playing) {
        std::size_t n = source->nextBlock(block.data(), block.size());
        if (n == 0) break;
        feed(block.data(), n);
        fed += n;
        hooks_->serviceOutputs();
        platform_.ui.requestRedraw();
        platform_.ui.pumpEvents();
    }
    report.stoppedEarly = !playing;
    const std::uint64_t fileSamples = source->fileSamplesDelivered();
    report.fileSamples = fileSamples;
    report.silenceSamples = fed - fileSamples;

    platform_.ui.stopRefreshTimer();
    setTitle("Selvane");
    platform_.ui.setWaitCursor(false);
    playing = false;
    closePlaybackSocket();
    return report;
}

std::string CSelvaneDoc::logPath(const std::string& name) const {
    std::string dir = settings_.LogDirectory;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + name;
}

std::string CSelvaneDoc::recordingPath() const {
    return logPath(recordingFileName(platform_.clock.local(platform_.clock.now())));
}

void CSelvaneDoc::StartRecording() {
    auto recorder = std::make_unique<WaveRecorder>();
    if (!recorder->open(recordingPath())) return;
    if (running) {
        recorder_ = std::move(recorder);
        recording = true;
        setTitle(kTitleRecording);
        return;
    }
    if (!OpenCapture()) {
        // Nothing was captured: do not leave an empty recording behind.
        recorder->discard();
        return;
    }
    recorder_ = std::move(recorder);
    captureIndex = 0;
    running = true;
    recording = true;
    setTitle(kTitleRecording);
    platform_.ui.startProcessTimer();
    platform_.ui.startRefreshTimer();
    platform_.ui.requestRedraw();
    if (demodulators_) demodulators_->resetForPlayback();
}

bool CSelvaneDoc::OpenSerialPort() {
    char text[64];
    std::snprintf(text, sizeof text, "%d,n,8,1", settings_.NavtexSerialRate);
    platform::SerialOptions options;
    options.lineSettings = text;
    options.readTimeoutMs = 0;
    options.writeTimeoutConstantMs = 10;
    options.writeTimeoutMultiplierMs = 0;
    platform::SerialError error = platform::SerialError::None;
    serialPort_ = platform_.serialPorts.open(settings_.NavtexSerialPort, options, error);
    if (serialPort_) return true;
    switch (error) {
        case platform::SerialError::BadSettings:
            platform_.ui.messageBox("BuildCommDCB failed", platform::BoxKind::Error);
            break;
        case platform::SerialError::ConfigFailed:
            platform_.ui.messageBox("Error setting comm state", platform::BoxKind::Error);
            break;
        default:
            platform_.ui.messageBox("Error opening port", platform::BoxKind::Error);
            break;
    }
    settings_.EnableNavtexSerial = 0;
    return false;
}

void CSelvaneDoc::ReadSerialInput() {
    if (serialBusy) return;
    serialBusy = true;
    if (serialPort_) {
        std::uint8_t buffer[511];
        for (;;) {
            long n = serialPort_->read(buffer, sizeof buffer);
            if (n <= 0) break;
            for (long i = 0; i < n; ++i) hooks_->serialNavtexByte(buffer[i]);
        }
    }
    serialBusy = false;
}

void CSelvaneDoc::SelectMode(Mode m) {
    settings_.VHFflag = m == Mode::Vhf;
    settings_.HFflag = m == Mode::Hf;
    settings_.NavtexFlag = m == Mode::Navtex;
    settings_.DgpsFlag = m == Mode::Dgps;
    switch (m) {
        case Mode::Vhf:
            if (settings_.ViewState == 2) settings_.ViewState = 0;
            setTitle(identTitle(kTitleVhf, " - VHF DSC mode"));
            break;
        case Mode::Hf:
            setTitle(identTitle(kTitleHf, " - MF/HF DSC mode"));
            break;
        case Mode::Navtex:
            setTitle(kTitleNavtex);
            break;
        case Mode::Dgps:
            setTitle(kTitleDgps);
            break;
    }
    platform_.ui.requestRedraw();
}

void CSelvaneDoc::SelectView(int viewState) {
    if (viewState < 0 || viewState > 3) return;
    settings_.ViewState = viewState;
    switch (viewState) {
        case 0:
            setTitle(identTitle(kTitleSignal, " - Demodulator view"));
            break;
        case 1:
            setTitle(identTitle(kTitleMessages, " - Message view"));
            break;
        case 2:
            setTitle(identTitle(kTitleSpectrum, " - Spectrum view"));
            break;
        default:
            break;  // the chart view sets its own title
    }
    platform_.ui.requestRedraw();
}

CommandState CSelvaneDoc::commandState() const {
    CommandState s;
    s.startEnabled = !running && !playing && !recording;
    s.stopEnabled = running || playing || recording;
    s.playbackEnabled = !running && !playing;
    s.recordEnabled = !playing && !recording;
    s.vhfChecked = settings_.VHFflag != 0;
    s.hfChecked = settings_.HFflag != 0;
    s.navtexChecked = settings_.NavtexFlag != 0;
    s.dgpsChecked = settings_.DgpsFlag != 0;
    s.signalChecked = settings_.ViewState == 0;
    s.messagesChecked = settings_.ViewState == 1;
    s.spectrumEnabled = settings_.HFflag || settings_.NavtexFlag || settings_.DgpsFlag;
    s.spectrumChecked = settings_.ViewState == 2;
    s.autoTuneChecked = settings_.AutoTune != 0;
    s.altModemChecked = settings_.HFmodem2 != 0;
    s.firEnabled = settings_.HFmodem2 != 0;
    s.firChecked = settings_.HFmodem2 && settings_.FirFlag;
    return s;
}

}  // namespace selvane::core
