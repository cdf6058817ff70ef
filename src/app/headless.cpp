#include "app/headless.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "app/application.h"
#include "app/audio_input.h"
#include "app/command_line.h"
#include "app/external_outputs.h"
#include "app/settings_table.h"
#include "app/terminal_text.h"
#include "output/json_lines.h"
#include "platform/audio_capture_portaudio.h"
#include "platform/clock.h"
#include "platform/key_store_file.h"
#include "platform/serial_port_linux.h"

namespace selvane::app {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void onStopSignal(int sig) {
    gStopSignal = sig;
}

// Without a window: titles and message boxes become lines on stderr; there
// are no dialogs; the timers are flags that the main loop serves.
class HeadlessUi final : public platform::UserInterface {
  public:
    void messageBox(const std::string& text, platform::BoxKind kind) override {
        const char* label = kind == platform::BoxKind::Error     ? "error"
                            : kind == platform::BoxKind::Warning ? "warning"
                                                                 : "message";
        std::fprintf(stderr, "selvane: %s: %s\n", label, toTerminalUtf8(text).c_str());
        ++boxes;
    }
    void setTitle(const std::string& title) override {
        if (title == lastTitle) return;
        lastTitle = title;
        std::fprintf(stderr, "selvane: [%s]\n", toTerminalUtf8(title).c_str());
    }
    std::optional<std::string> chooseOpenFile(const std::string&, const std::string&,
                                              const std::string&) override {
        return std::nullopt;
    }
    void requestRedraw() override {}
    void setWaitCursor(bool) override {}
    void pumpEvents() override {
        if (gStopSignal && doc && (doc->playing || doc->running)) doc->StopProcessing();
    }
    void startProcessTimer() override { processTimer = true; }
    void stopProcessTimer() override { processTimer = false; }
    void startRefreshTimer() override {}
    void stopRefreshTimer() override {}
    void requestQuit(int code) override {
        quit = true;
        exitCode = code;
    }

    core::CSelvaneDoc* doc = nullptr;
    std::string lastTitle;
    int boxes = 0;
    bool processTimer = false;
    bool quit = false;
    int exitCode = 0;
};

// A capture device for runs that never open the sound card (playback), so
// that a machine without one is not probed at all.
class NoCapture final : public platform::AudioCapture {
  public:
    int deviceCount() override { return 0; }
    std::optional<std::string> deviceName(int) override { return std::nullopt; }
    platform::CaptureResult open(int) override { return 6; }
    platform::CaptureResult prepare(platform::CaptureBuffer&) override { return 6; }
    platform::CaptureResult add(platform::CaptureBuffer&) override { return 6; }
    platform::CaptureResult start() override { return 6; }
    platform::CaptureResult reset() override { return 0; }
    platform::CaptureResult unprepare(platform::CaptureBuffer&) override { return 0; }
    platform::CaptureResult close() override { return 0; }
};

const char* modeName(core::Mode m) {
    switch (m) {
        case core::Mode::Vhf:
            return "VHF DSC";
        case core::Mode::Hf:
            return "MF/HF DSC";
        case core::Mode::Navtex:
            return "NAVTEX";
        case core::Mode::Dgps:
            return "DGPS";
    }
    return "";
}

void reportDecoderCalls(const Application& app, const core::CSelvaneDoc& doc, std::uint64_t lines) {
    const core::DecoderCallCounts& c = doc.decoderCalls();
    std::fprintf(stderr,
                 "selvane: decoder calls: DSC %llu, NAVTEX %llu, RTCM 100 bit/s %llu, "
                 "RTCM 200 bit/s %llu%s\n",
                 static_cast<unsigned long long>(c.dsc), static_cast<unsigned long long>(c.navtex),
                 static_cast<unsigned long long>(c.rtcm100),
                 static_cast<unsigned long long>(c.rtcm200),
                 app.decodes(doc.mode()) ? ""
                                         : " (no decoder for this mode is built into this "
                                           "version yet, so no message lines can come out)");
    std::fprintf(stderr, "selvane: %llu message line%s\n", static_cast<unsigned long long>(lines),
                 lines == 1 ? "" : "s");
}

}  // namespace

int runHeadless(const std::vector<std::string>& args) {
    CommandLine cl = parseCommandLine(args);
    if (!cl.error.empty()) {
        std::fprintf(stderr, "selvane: %s\n", cl.error.c_str());
        return 2;
    }
    if (cl.help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("selvane %s\n", SELVANE_VERSION);
        return 0;
    }

    platform::ProgramPaths paths = platform::resolveProgramPaths(cl.dataDir, cl.configDir);
    platform::SystemClock clock;
    HeadlessUi ui;
    // Only a live run needs the sound system; probing it otherwise would be
    // slow and noisy on a machine without one.
    const bool wantsCapture = !cl.playback.has_value() && !cl.input &&
                              cl.classic.find("/start") != std::string::npos;
    std::unique_ptr<platform::AudioCapture> capture;
    if (wantsCapture)
        capture = std::make_unique<platform::PortAudioCapture>();
    else
        capture = std::make_unique<NoCapture>();
    platform::LinuxSerialPorts serialPorts(paths.configDir);
    platform::FileKeyStore keyStore(paths.configDir);

    Application app(ApplicationPlatform{paths, clock, ui, *capture, serialPorts, keyStore});
    core::CSelvaneDoc& doc = app.doc();
    ui.doc = &doc;
    // Each message line as the message view shows it, one per line on stdout
    // (or its JSON object), flushed so that a pipe sees it at once. A line
    // that takes the place of the newest one in the store (a DGPS header the
    // type filter hides gives way to the next) is printed when it is written.
    std::uint64_t linesPrinted = 0;
    doc.messages().addObserver([&linesPrinted, json = cl.json](const core::MessageStore::Event& e) {
        if (json && e.line.empty()) return;
        std::string out = json ? output::jsonLine(e.line, e.record, e.replacesNewest)
                               : toTerminalUtf8(e.line);
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
        ++linesPrinted;
    });
    app.loadStartupSettings();

    // --set applies to this run only: what is saved at exit is the loaded
    // value of each overridden key.
    const core::Settings loaded = doc.settings();
    for (const std::string& s : cl.sets) {
        if (auto error = applySettingOverride(doc.settings(), s)) {
            std::fprintf(stderr, "selvane: --set %s: %s\n", s.c_str(), error->c_str());
            return 2;
        }
    }
    if (cl.mode) app.selectMode(*cl.mode);

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // A client that goes away must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Servers and destinations are ready before the first line comes.
    app.externalOutputs().service();

    int status = 0;
    int problems = processClassicOptions(cl.classic, doc, clock, ui, app);

    if (cl.playback) {
        core::PlaybackReport r = doc.PlaybackFile(*cl.playback);
        if (!r.opened) {
            status = 1;
        } else {
            std::fprintf(stderr,
                         "selvane: played %s (%s): %.1f s of audio and %.1f s of trailing "
                         "silence through the %s demodulator%s\n",
                         cl.playback->c_str(), r.description.c_str(),
                         static_cast<double>(r.fileSamples) / 48000.0,
                         static_cast<double>(r.silenceSamples) / 48000.0, modeName(doc.mode()),
                         r.stoppedEarly ? ", stopped early" : "");
            reportDecoderCalls(app, doc, linesPrinted);
        }
    } else if (doc.running) {
        // The process timer: one cycle every 250 ms until the run ends.
        auto next = std::chrono::steady_clock::now();
        while (!ui.quit && doc.running && !gStopSignal) {
            next += std::chrono::milliseconds(250);
            std::this_thread::sleep_until(next);
            if (ui.processTimer) doc.OnProcessTimer();
        }
        if (doc.running || doc.recording) doc.StopProcessing();
        // What the audio source had to say at its close (datagrams it ignored).
        for (const std::string& notice : app.audioInput().takeNotices())
            ui.setTitle("Selvane - audio input: " + notice);
        std::fprintf(stderr, "selvane: processed %.1f s of live audio through the %s demodulator\n",
                     static_cast<double>(doc.samplesProcessed()) / 48000.0, modeName(doc.mode()));
        reportDecoderCalls(app, doc, linesPrinted);
        if (ui.quit) status = ui.exitCode;
    } else if (cl.classic.find("/start") == std::string::npos) {
        std::fprintf(stderr,
                     "selvane: nothing to do: give /start (live processing) or --playback FILE\n");
        status = 2;
    } else {
        status = 1;  // /start failed; the reason was shown above
    }
    if (problems > 0 && status == 0) status = 2;
    app.externalOutputs().finish();

    core::Settings toSave = doc.settings();
    for (const std::string& s : cl.sets) restoreSetting(loaded, toSave, s.substr(0, s.find('=')));
    doc.settings() = toSave;
    if (!app.saveMainSettings())
        std::fprintf(stderr, "selvane: warning: the settings could not be saved in %s\n",
                     paths.configDir.c_str());
    std::fflush(stdout);
    return status;
}

}  // namespace selvane::app
