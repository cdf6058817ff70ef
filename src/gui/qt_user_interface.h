#pragma once
// The document's user interface on Qt: message boxes, the main window's
// title, the open-file dialog, redraws, the wait cursor, the event pump used
// by commands that run for a while, and the two view timers.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <string>

#include "platform/ui.h"

namespace selvane::core {
class CSelvaneDoc;
}

namespace selvane::gui {

class CMainFrame;

// Text of the program (message lines, names, titles: Windows-1252 bytes) as
// a QString, as the headless program shows it.
QString fromProgramText(const std::string& text);
// Text from the file system or the sound system (paths, device names).
QString fromLocalText(const std::string& text);
// A QString as program text: Windows-1252 bytes, '?' for what it cannot hold.
std::string toProgramText(const QString& text);

class QtUserInterface final : public platform::UserInterface {
  public:
    static constexpr int kProcessPeriodMs = 250;
    static constexpr int kRefreshPeriodMs = 1000;

    QtUserInterface();
    ~QtUserInterface() override;
    QtUserInterface(const QtUserInterface&) = delete;
    QtUserInterface& operator=(const QtUserInterface&) = delete;

    // The document whose cycle the process timer runs; the window that shows
    // titles and boxes (nullptr while there is none).
    void attachDocument(core::CSelvaneDoc* doc) { doc_ = doc; }
    void attachWindow(CMainFrame* window);

    const QString& title() const { return title_; }
    // True while a command runs its own loop over the event pump (playback):
    // the window must not close under it.
    bool insideCommandLoop() const { return pumpDepth_ > 0; }

    void messageBox(const std::string& text, platform::BoxKind kind) override;
    void setTitle(const std::string& title) override;
    std::optional<std::string> chooseOpenFile(const std::string& filter,
                                              const std::string& defaultExtension,
                                              const std::string& initialName) override;
    void requestRedraw() override;
    void setWaitCursor(bool on) override;
    void pumpEvents() override;
    void startProcessTimer() override;
    void stopProcessTimer() override;
    void startRefreshTimer() override;
    void stopRefreshTimer() override;
    void requestQuit(int exitCode) override;

  private:
    core::CSelvaneDoc* doc_ = nullptr;
    CMainFrame* window_ = nullptr;
    QString title_ = QStringLiteral("Selvane");
    QTimer processTimer_;
    QTimer refreshTimer_;
    QElapsedTimer sinceLastPump_;
    int pumpDepth_ = 0;
    int waitCursorDepth_ = 0;
};

}  // namespace selvane::gui
