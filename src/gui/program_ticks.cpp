#include "gui/program_ticks.h"

#include <QCoreApplication>
#include <csignal>

#include "app/application.h"

namespace selvane::gui {

namespace {

volatile std::sig_atomic_t gQuitSignal = 0;

extern "C" void onQuitSignal(int sig) {
    gQuitSignal = sig;
}

}  // namespace

ProgramTicks::ProgramTicks(app::Application& app) : app_(app) {
    script_.setSingleShot(true);
    QObject::connect(&script_, &QTimer::timeout, [this] { app_.scripts().step(); });
    app_.scripts().setTimerRequest([this](int delayMs) {
        if (delayMs < 0)
            script_.stop();
        else
            script_.start(delayMs);
    });

    second_.setInterval(1000);
    QObject::connect(&second_, &QTimer::timeout, [this] {
        if (gQuitSignal) {
            // The quit handling stops processing and saves the settings.
            app_.abortScript();
            QCoreApplication::quit();
            return;
        }
        app_.onSecondTick();
    });
    second_.start();
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGTERM, onQuitSignal);
}

ProgramTicks::~ProgramTicks() {
    app_.scripts().setTimerRequest(nullptr);
}

}  // namespace selvane::gui
