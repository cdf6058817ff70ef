#include "gui/headless_services.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

#include "gui/dbus_automation.h"
#include "gui/qt_canvas.h"

namespace selvane::gui {

namespace {

// Qt's notices (a missing runtime folder and the like) are no concern of a
// program without a window; its errors still show.
void onQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "selvane: Qt: %s\n", message.toLocal8Bit().constData());
}

// One Qt application for the headless program's lifetime, made when a
// service first needs it.
void ensureQt() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(onQtMessage);
    static int argc = 1;
    static char name[] = "selvane";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// A picture in memory, painted through the window's canvas.
class ImageSurface final : public platform::RasterSurface {
  public:
    ImageSurface(int width, int height)
        : image_(width, height, QImage::Format_RGB32),
          painter_(&image_),
          canvas_(painter_, width, height) {
        image_.fill(Qt::white);
    }
    platform::Canvas& canvas() override { return canvas_; }
    platform::Image pixels() override { return toImage(image_); }

  private:
    QImage image_;
    QPainter painter_;
    QtCanvas canvas_;
};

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
    s.rasterSurfaces = [](int width, int height) -> std::unique_ptr<platform::RasterSurface> {
        if (width <= 0 || height <= 0) return nullptr;
        ensureQt();
        return std::make_unique<ImageSurface>(width, height);
    };
    return s;
}

}  // namespace selvane::gui
