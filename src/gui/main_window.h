#pragma once
// The main window: menus of the commands, a status bar with the message,
// mode, view and tuning panes, and the view.
#include <QMainWindow>
#include <array>

#include "core/document.h"
#include "gui/selvane_view.h"

class QAction;
class QLabel;
class QMenu;

namespace selvane::app {
class Application;
}

namespace selvane::gui {

class QtUserInterface;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
  public:
    CMainFrame(app::Application& app, QtUserInterface& ui);
    ~CMainFrame() override;

    // Redraws the view and the status panes; the scroll bars follow the view.
    void refresh();
    // The window's normal rectangle to and from the MainWndPlace setting.
    void restorePlacement();
    void storePlacement();

    CSelvaneView* view() const { return view_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildMenus();
    void updateCommandStates();
    void onHfMode();
    void onSpectrumRange();
    void onPurge();
    void selectView(int viewState);
    void showAbout();

    app::Application& app_;
    core::CSelvaneDoc& doc_;
    QtUserInterface& ui_;
    CSelvaneView* view_ = nullptr;
    QLabel* modePane_ = nullptr;
    QLabel* viewPane_ = nullptr;
    QLabel* tuningPane_ = nullptr;

    QAction* start_ = nullptr;
    QAction* record_ = nullptr;
    QAction* playback_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* vhf_ = nullptr;
    QAction* hf_ = nullptr;
    QAction* navtex_ = nullptr;
    QAction* dgps_ = nullptr;
    QAction* signal_ = nullptr;
    QAction* spectrum_ = nullptr;
    QAction* messages_ = nullptr;
    QAction* chart_ = nullptr;
    QAction* autoTune_ = nullptr;
    QAction* altModem_ = nullptr;
    QAction* fir_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* purge_ = nullptr;
    std::array<QAction*, 3> sorts_{};
    // "Card 1".."Card 4", then "Auto": index = the Soundcard value.
    std::array<QAction*, 5> soundcards_{};
};

}  // namespace selvane::gui
