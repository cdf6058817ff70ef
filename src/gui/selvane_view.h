#pragma once
// The window's one view: it paints the display that ViewState selects
// through a canvas into an off-screen image, shows scroll bars exactly in the
// message view, and hands mouse, wheel and scroll-bar events to the Qt-free
// view frame. The right-click look-up of an MMSI runs on a worker thread;
// a timer here brings its answer back. The splash has a timer of its own.
#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include "app/view_frame.h"

namespace selvane::app {
class Application;
}

namespace selvane::gui {

class QtUserInterface;

class CSelvaneView final : public QAbstractScrollArea {
    Q_OBJECT
  public:
    CSelvaneView(app::Application& app, QtUserInterface& ui, QWidget* parent = nullptr);

    app::ViewFrame& frame() { return frame_; }
    // Scroll bars as the view mode says, at the thumbs of the scroll state.
    void updateScrollBars();
    // Copy (Edit menu, Ctrl+C, Ctrl+Insert): the selection to the clipboard.
    void copy();
    // The last drawing, as shown.
    const QImage& drawing() const { return drawing_; }

  signals:
    // Once, at the end of the first paint.
    void firstPaintDone();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void onScrollAction(Qt::Orientation orientation, int action);
    void startLookUp(const std::string& mmsi);
    void pollLookUp();
    void followSplashTimer();

    app::Application& app_;
    QtUserInterface& ui_;
    app::ViewFrame frame_;
    QImage drawing_;
    QTimer lookUpTimer_;
    QTimer splashTimer_;
    int wheelRemainder_ = 0;
    bool painted_ = false;
};

}  // namespace selvane::gui
