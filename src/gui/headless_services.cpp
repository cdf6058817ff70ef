#include "gui/headless_services.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "gui/dbus_automation.h"

namespace selvane::gui {

namespace {

// One Qt application for the headless program's lifetime, made when a
// service first needs it.
void ensureQt() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "selvane";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

}  // namespace

app::HeadlessServices headlessServices() {
    app::HeadlessServices s;
    s.automation = [](platform::AutomationSource source)
        -> std::unique_ptr<platform::AutomationService> {
        ensureQt();
        auto service = std::make_unique<DbusAutomation>(std::move(source));
        QString why;
        if (!service->offer(&why)) {
            std::fprintf(stderr, "selvane: warning: positions are not offered on D-Bus: %s\n",
                         why.toLocal8Bit().constData());
            return nullptr;
        }
        return service;
    };
    return s;
}

}  // namespace selvane::gui
