#pragma once
// The window's timers besides the view's two: the script timer, armed by the
// script engine for its next step (a line at once, a wait looked at four
// times a second), and the one-second tick, which ends a timed run even
// while nothing is processed and turns SIGINT and SIGTERM into a clean quit.
#include <QTimer>

namespace selvane::app {
class Application;
}

namespace selvane::gui {

class ProgramTicks final {
  public:
    // Installs the handlers of SIGINT and SIGTERM.
    explicit ProgramTicks(app::Application& app);
    ~ProgramTicks();
    ProgramTicks(const ProgramTicks&) = delete;
    ProgramTicks& operator=(const ProgramTicks&) = delete;

  private:
    app::Application& app_;
    QTimer script_;
    QTimer second_;
};

}  // namespace selvane::gui
