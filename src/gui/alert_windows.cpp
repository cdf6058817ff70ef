#include "gui/alert_windows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/application.h"
#include "gui/distress_window.h"
#include "gui/floating_window.h"
#include "gui/popup_window.h"
#include "gui/qt_user_interface.h"
#include "output/floating_window.h"
#include "output/output_set.h"

namespace selvane::gui {

using output::FloatingWindow;

QtAlertWindows::QtAlertWindows() = default;

QtAlertWindows::~QtAlertWindows() {
    delete distress_.data();
    delete popUp_.data();
    if (floater_) floater_->closing_ = true;
}

CDistressDlg* QtAlertWindows::distressWindow() const {
    return distress_.data();
}

CFloater* QtAlertWindows::floater() const {
    return floater_.get();
}

CPopUp* QtAlertWindows::popUp() const {
    return popUp_.data();
}

void QtAlertWindows::deliverOutputsOnQtThread(app::Application& application) {
    application.outputSet().queue.setWakeup([&application] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&application] { application.outputSet().service(); },
            Qt::QueuedConnection);
    });
}

void QtAlertWindows::showDistress(const std::string& message) {
    if (!distress_) distress_ = new CDistressDlg;
    distress_->setMessage(message);
    distress_->show();
    distress_->raise();
    distress_->activateWindow();
}

bool QtAlertWindows::distressOpen() const {
    return !distress_.isNull();
}

void QtAlertWindows::openFloating(const platform::WindowFrame& frame) {
    if (!floater_) floater_ = std::make_unique<CFloater>();
    // The window system adds the caption above the client area.
    floater_->resize(frame.width, std::max(1, frame.height - FloatingWindow::kCaptionHeight));
    floater_->move(frame.x, frame.y);
    floater_->show();
}

void QtAlertWindows::closeFloating() {
    if (!floater_) return;
    floater_->closing_ = true;
    floater_->close();
    floater_.reset();
}

bool QtAlertWindows::floatingOpen() const {
    return floater_ != nullptr;
}

platform::WindowFrame QtAlertWindows::floatingFrame() const {
    if (!floater_) return {};
    const QRect r = floater_->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void QtAlertWindows::setFloatingLines(const std::string& latest, const std::string& previous) {
    if (floater_) floater_->setLines(fromProgramText(latest), fromProgramText(previous));
}

void QtAlertWindows::showPopUp(const platform::PopUp& content) {
    closePopUp();
    popUp_ = new CPopUp(content);
    const platform::WindowFrame frame =
        FloatingWindow::creationFrame(screen(), popUp_->width(), popUp_->height());
    popUp_->move(frame.x, frame.y);
    popUp_->show();
}

void QtAlertWindows::closePopUp() {
    if (popUp_) popUp_->close();
}

platform::ScreenSize QtAlertWindows::screen() const {
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return {};
    const QRect r = s->geometry();
    return {r.width(), r.height()};
}

}  // namespace selvane::gui
