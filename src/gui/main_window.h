#pragma once
// The main window: the menus, the tool bar and the shortcuts built from the
// command table, a status bar with the message, mode, view and tuning
// panes, the view, and the handlers of the commands.
#include <QMainWindow>
#include <functional>
#include <map>

#include "core/document.h"
#include "gui/selvane_view.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QToolBar;

namespace selvane::app {
class Application;
struct CommandContext;
}

namespace selvane::gui {

class QtUserInterface;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
  public:
    CMainFrame(app::Application& app, QtUserInterface& ui);
    ~CMainFrame() override;

    // Redraws the view and the status panes; the scroll bars, the command
    // states and the texts of the menus follow.
    void refresh();
    // The window's normal rectangle to and from the MainWndPlace setting.
    void restorePlacement();
    void storePlacement();

    CSelvaneView* view() const { return view_; }
    QToolBar* toolBar() const { return toolBar_; }
    // The action of a command, for tests and for the tool bar.
    QAction* action(int id) const;
    // Runs a command as its menu item, key or button does (when enabled).
    void run(int id);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildCommands();
    void defineHandlers();
    void defineChartHandlers();
    void defineOutputHandlers();
    app::CommandContext context() const;
    void updateCommandStates();
    QMenu* menuFor(const std::string& path);
    // The mode commands with their setup dialogs.
    void onHfMode();
    void onNavtexMode();
    void onDgpsMode();
    void onSpectrumRange();
    void onFilterMessages();
    void onLabels();
    void onPurge();
    void onDirectory(int id);
    void onHelp(const std::string& anchor);
    void showAbout();
    void selectView(int viewState);
    void showRateBox();
    void destroyRateBox();

    app::Application& app_;
    core::CSelvaneDoc& doc_;
    QtUserInterface& ui_;
    CSelvaneView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* modePane_ = nullptr;
    QLabel* viewPane_ = nullptr;
    QLabel* tuningPane_ = nullptr;
    QDialog* rateBox_ = nullptr;
    std::map<int, QAction*> actions_;
    std::map<int, std::function<void()>> handlers_;
    std::map<std::string, QMenu*> menus_;
};

}  // namespace selvane::gui
