#include "gui/desktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "app/settings_table.h"
#include "dsc/position_list.h"
#include "gui/alert_windows.h"
#include "gui/dbus_automation.h"
#include "gui/main_window.h"
#include "gui/program_ticks.h"
#include "gui/qt_user_interface.h"
#include "platform/audio_capture_portaudio.h"
#include "platform/clock.h"
#include "platform/key_store_file.h"
#include "platform/serial_port_linux.h"

namespace selvane::gui {

namespace {

// Should the window never be painted (minimised at start), the command-line
// options still run after this delay.
constexpr int kOptionsFallbackMs = 3000;

int refuseArguments(const QString& text) {
    std::fprintf(stderr, "selvane: %s\n", text.toLocal8Bit().constData());
    QMessageBox::critical(nullptr, QStringLiteral("Selvane"), text);
    return 2;
}

// Without any display Qt ends the process on its own; say what to do instead.
bool displayReachable(int argc, char** argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    return false;
}

}  // namespace

int runDesktop(int argc, char** argv) {
    if (!displayReachable(argc, argv)) {
        std::fprintf(stderr,
                     "selvane: no display to open the window on; use --headless to run "
                     "without one\n");
        return 2;
    }
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Selvane"));
    // Qt has taken its own options (-platform, -style ...) out of argv.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const app::CommandLine cl = app::parseCommandLine(args);
    if (!cl.error.empty()) return refuseArguments(QString::fromLocal8Bit(cl.error.c_str()));

    const platform::ProgramPaths paths = platform::resolveProgramPaths(cl.dataDir, cl.configDir);
    platform::SystemClock clock;
    QtUserInterface ui;
    platform::PortAudioCapture capture;
    platform::LinuxSerialPorts serialPorts(paths.configDir);
    platform::FileKeyStore keyStore(paths.configDir);

    QtAlertWindows alertWindows;
    app::Application application(
        app::ApplicationPlatform{paths, clock, ui, capture, serialPorts, keyStore, &alertWindows});
    QtAlertWindows::deliverOutputsOnQtThread(application);
    core::CSelvaneDoc& doc = application.doc();
    ui.attachDocument(&doc);
    // In the window a recording plays at the pace of the processing cycle,
    // one second of audio a tick, so that the displays follow it.
    doc.pacedPlayback = true;
    application.loadStartupSettings();

    // --set applies to this run only: at exit each overridden key gets back
    // the value it was loaded with, unless it was changed in the window.
    const core::Settings loaded = doc.settings();
    for (const std::string& s : cl.sets) {
        if (auto error = app::applySettingOverride(doc.settings(), s))
            return refuseArguments(QString::fromLocal8Bit(("--set " + s + ": " + *error).c_str()));
    }
    application.settingsOverridden();
    const core::Settings overridden = doc.settings();
    if (cl.mode) application.selectMode(*cl.mode);

    ProgramTicks ticks(application);
    CMainFrame window(application, ui);
    ui.attachWindow(&window);
    window.restorePlacement();
    window.view()->frame().startSplash();

    // Other programs read the decoded positions over the session bus.
    DbusAutomation automation(application.positions().automationSource());
    if (QString why; !automation.offer(&why))
        std::fprintf(stderr, "selvane: warning: positions are not offered on D-Bus: %s\n",
                     why.toLocal8Bit().constData());

    bool optionsDone = false;
    auto runOptions = [&] {
        if (optionsDone) return;
        optionsDone = true;
        app::processClassicOptions(cl.classic, doc, clock, ui, application);
        // With the window, a file given on the command line is played as the
        // "Playback" command plays it; the window stays open afterwards.
        if (cl.playback && doc.commandState().playbackEnabled) doc.StartPacedPlayback(*cl.playback);
        if (cl.script && !application.startScriptFile(*cl.script))
            ui.messageBox("Cannot open the script file " + *cl.script, platform::BoxKind::Error);
        window.refresh();
    };
    QObject::connect(window.view(), &CSelvaneView::firstPaintDone, &window, runOptions,
                     Qt::QueuedConnection);
    QTimer::singleShot(kOptionsFallbackMs, &window, runOptions);

    QObject::connect(&qtApp, &QCoreApplication::aboutToQuit, [&] {
        window.storePlacement();
        // A close request or a signal ends the script before processing stops.
        application.abortScript();
        if (doc.running || doc.playing || doc.recording) doc.StopProcessing();
        core::Settings& now = doc.settings();
        for (const std::string& s : cl.sets) {
            const app::SettingRow* row = app::findSetting(s.substr(0, s.find('=')));
            if (row && app::settingText(*row, now) == app::settingText(*row, overridden))
                app::restoreSetting(loaded, now, s.substr(0, s.find('=')));
        }
        if (!application.saveMainSettings())
            std::fprintf(stderr, "selvane: warning: the settings could not be saved in %s\n",
                         paths.configDir.c_str());
    });

    window.show();
    return QApplication::exec();
}

}  // namespace selvane::gui
