#pragma once
// The window's tests share one fixture: the assembled receiver with the Qt
// user interface and a shown main window; and helpers that answer the modal
// boxes and dialogs a command opens.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

#include "gui/main_window.h"
#include "gui/qt_user_interface.h"
#include "test_application.h"

namespace selvane::gui::test {

// Waits for the next modal widget and lets `act` handle it.
inline void onNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

// Answers the next message box with `button`.
inline void answerNextBox(QMessageBox::StandardButton button) {
    onNextModal([button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->button(button), nullptr);
        box->button(button)->click();
    });
}

// A dialog's field by its object name.
template <class W>
W* field(QWidget& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class WindowTest : public ::testing::Test {
  protected:
    WindowTest() : t("window", &ui) {
        ui.attachDocument(&t.doc());
        window = std::make_unique<CMainFrame>(*t.app, ui);
        ui.attachWindow(window.get());
        window->show();
        QApplication::processEvents();
    }
    ~WindowTest() override {
        ui.attachWindow(nullptr);
        window.reset();
    }
    void addLine(const std::string& line) {
        t.doc().messages().currentLine() = line;
        t.doc().messages().commit(core::MessageStore::Layout::NewestOnTop);
        window->refresh();  // as the refresh timer does
    }
    void showView(int view) {
        // "Chart" without a chart asks for one: no file is chosen here.
        if (view == app::kChartView && t.settings().Mapname.empty())
            onNextModal([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
        window->view()->frame().selectView(view);
        window->refresh();
        window->view()->viewport()->repaint();
    }

    QtUserInterface ui;
    app::test::TestApplication t;
    std::unique_ptr<CMainFrame> window;
};

}  // namespace selvane::gui::test
