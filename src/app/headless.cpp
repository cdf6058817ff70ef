#include "app/headless.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "app/application.h"
#include "app/audio_input.h"
#include "app/command_line.h"
#include "app/external_outputs.h"
#include "app/settings_table.h"
#include "app/terminal_text.h"
#include "app/view_frame.h"
#include "dsc/position_list.h"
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
        if (automation) automation->poll();
        if (gStopSignal && doc && (doc->playing || doc->running)) doc->StopProcessing();
        if (onPump) onPump();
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
    platform::AutomationService* automation = nullptr;
    // The timers that are due while a playback runs inside its command.
    std::function<void()> onPump;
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

// The program's timers without a window: each is a due time that the main
// loop, and the event pump of a playback, serve once it has come. The
// process timer keeps its 250 ms cadence while it runs; the one-second tick
// always runs; the script timer is armed by the script engine.
class HeadlessTimers {
  public:
    using Steady = std::chrono::steady_clock;

    HeadlessTimers(Application& app, HeadlessUi& ui) : app_(app), ui_(ui) {
        app_.scripts().setTimerRequest([this](int delayMs) {
            if (delayMs < 0)
                scriptDue_.reset();
            else
                scriptDue_ = Steady::now() + std::chrono::milliseconds(delayMs);
        });
    }
    ~HeadlessTimers() { app_.scripts().setTimerRequest(nullptr); }
    HeadlessTimers(const HeadlessTimers&) = delete;
    HeadlessTimers& operator=(const HeadlessTimers&) = delete;

    // Runs what is due; answers when the next timer is.
    Steady::time_point serve() {
        if (serving_) return Steady::now() + kProcessPeriod;
        serving_ = true;
        const Steady::time_point now = Steady::now();
        if (!ui_.processTimer) {
            processDue_.reset();
        } else if (!processDue_) {
            processDue_ = now + kProcessPeriod;
        } else if (now >= *processDue_) {
            *processDue_ += kProcessPeriod;
            app_.doc().OnProcessTimer();
        }
        if (now >= secondDue_) {
            secondDue_ += std::chrono::seconds(1);
            app_.onSecondTick();
        }
        if (scriptDue_ && now >= *scriptDue_) {
            scriptDue_.reset();  // the step arms it again
            app_.scripts().step();
        }
        Steady::time_point next = secondDue_;
        if (processDue_) next = std::min(next, *processDue_);
        if (ui_.processTimer && !processDue_) next = std::min(next, now + kProcessPeriod);
        if (scriptDue_) next = std::min(next, *scriptDue_);
        serving_ = false;
        return next;
    }

  private:
    static constexpr std::chrono::milliseconds kProcessPeriod{250};
    Application& app_;
    HeadlessUi& ui_;
    std::optional<Steady::time_point> processDue_;
    Steady::time_point secondDue_ = Steady::now() + std::chrono::seconds(1);
    std::optional<Steady::time_point> scriptDue_;
    bool serving_ = false;
};

// Whether a script may open the sound card ("start", "record"): only then is
// the sound system probed.
bool scriptMayCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("start", 0) == 0 || line.rfind("record", 0) == 0) return true;
    return false;
}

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

int runHeadless(const std::vector<std::string>& args, const HeadlessServices& services) {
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
    if (cl.chartImage && !services.rasterSurfaces) {
        std::fprintf(stderr,
                     "selvane: --chart-image: this build cannot draw images (it was built "
                     "without the desktop window's Qt libraries)\n");
        return 2;
    }

    platform::ProgramPaths paths = platform::resolveProgramPaths(cl.dataDir, cl.configDir);
    platform::SystemClock clock;
    HeadlessUi ui;
    // Only a live run needs the sound system; probing it otherwise would be
    // slow and noisy on a machine without one.
    const bool startAsked = cl.classic.find("/start") != std::string::npos;
    const bool wantsCapture = !cl.playback.has_value() && !cl.input &&
                              (startAsked || (cl.script && scriptMayCapture(*cl.script)));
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
    // Other programs read the decoded positions while the run lasts.
    std::unique_ptr<platform::AutomationService> automation;
    if (services.automation) {
        automation = services.automation(app.positions().automationSource());
        ui.automation = automation.get();
    }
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
    app.settingsOverridden();
    if (cl.mode) app.selectMode(*cl.mode);

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // A client that goes away must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Servers and destinations are ready before the first line comes.
    app.externalOutputs().service();

    int status = 0;
    int problems = processClassicOptions(cl.classic, doc, clock, ui, app);

    HeadlessTimers timers(app, ui);
    ui.onPump = [&timers] { timers.serve(); };
    if (cl.script && !app.startScriptFile(*cl.script)) {
        std::fprintf(stderr, "selvane: cannot open the script file %s\n", cl.script->c_str());
        status = 1;
    }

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
    }
    ui.onPump = nullptr;

    // The main loop: it serves the timers until processing and the script
    // have ended, the run's time is over or a signal came.
    auto active = [&] { return app.scripts().running() || doc.running || doc.recording; };
    const bool liveAtStart = doc.running;
    bool live = liveAtStart;
    const std::uint64_t samplesBefore = doc.samplesProcessed();
    while (!ui.quit && !gStopSignal && active()) {
        // Other programs' questions are answered at least four times a second.
        const auto next = timers.serve();
        std::this_thread::sleep_until(
            std::min(next, HeadlessTimers::Steady::now() + std::chrono::milliseconds(250)));
        if (ui.automation) ui.automation->poll();
        live = live || doc.running;
    }
    // A signal or the end of a timed run ends the script; then processing
    // stops cleanly, so that a recording keeps a valid header.
    app.abortScript();
    if (doc.running || doc.recording) doc.StopProcessing();
    // What the audio source had to say at its close (datagrams it ignored).
    for (const std::string& notice : app.audioInput().takeNotices())
        ui.setTitle("Selvane - audio input: " + notice);
    if (live) {
        std::fprintf(stderr, "selvane: processed %.1f s of live audio through the %s demodulator\n",
                     static_cast<double>(doc.samplesProcessed() - samplesBefore) / 48000.0,
                     modeName(doc.mode()));
        reportDecoderCalls(app, doc, linesPrinted);
    }
    if (ui.quit) status = ui.exitCode;
    if (app.scripts().stoppedOnError() && status == 0) status = 1;
    if (!cl.playback && !cl.script && !startAsked) {
        std::fprintf(stderr,
                     "selvane: nothing to do: give /start (live processing), --playback FILE or "
                     "--script FILE\n");
        status = 2;
    } else if (startAsked && !liveAtStart && !cl.playback && !cl.script && status == 0) {
        status = 1;  // /start failed; the reason was shown above
    }
    // With FTP uploads on, the server gets the final message list of a run
    // that went through, and the transfer is waited for.
    app.finishOutputs(status == 0 && gStopSignal == 0);
    if (problems > 0 && status == 0) status = 2;
    if (cl.chartImage && status == 0) {
        const std::string error = writeChartImage(app, services.rasterSurfaces, *cl.chartImage);
        if (error.empty()) {
            std::fprintf(stderr, "selvane: chart image written to %s\n", cl.chartImage->c_str());
        } else {
            std::fprintf(stderr, "selvane: --chart-image %s: %s\n", cl.chartImage->c_str(),
                         toTerminalUtf8(error).c_str());
            status = 1;
        }
    }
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
