#include "gui/selvane_view.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/application.h"
#include "gui/qt_canvas.h"
#include "gui/qt_user_interface.h"
#include "output/output_set.h"

namespace selvane::gui {

namespace {

// A wheel notch is 120 eighths of a degree; smooth wheels send parts of one.
constexpr int kWheelNotch = 120;
constexpr int kLookUpPollMs = 100;

std::optional<core::ScrollAction> scrollAction(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return core::ScrollAction::LineBack;
        case QAbstractSlider::SliderSingleStepAdd:
            return core::ScrollAction::LineForward;
        case QAbstractSlider::SliderPageStepSub:
            return core::ScrollAction::PageBack;
        case QAbstractSlider::SliderPageStepAdd:
            return core::ScrollAction::PageForward;
        case QAbstractSlider::SliderMove:
            return core::ScrollAction::Thumb;
        case QAbstractSlider::SliderToMinimum:
            return core::ScrollAction::First;
        case QAbstractSlider::SliderToMaximum:
            return core::ScrollAction::Last;
        default:
            return std::nullopt;
    }
}

platform::Point at(const QPointF& p) {
    return {static_cast<int>(p.x()), static_cast<int>(p.y())};
}

}  // namespace

CSelvaneView::CSelvaneView(app::Application& app, QtUserInterface& ui, QWidget* parent)
    : QAbstractScrollArea(parent), app_(app), ui_(ui), frame_(app) {
    setMinimumSize(320, 160);
    viewport()->setMouseTracking(true);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        bar->setRange(0, core::kScrollBarRange);
        bar->setPageStep(10);
        const Qt::Orientation o = bar->orientation();
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, o](int action) { onScrollAction(o, action); });
    }
    lookUpTimer_.setInterval(kLookUpPollMs);
    connect(&lookUpTimer_, &QTimer::timeout, this, &CSelvaneView::pollLookUp);
    splashTimer_.setInterval(app::ViewFrame::kSplashTimerMs);
    connect(&splashTimer_, &QTimer::timeout, this, [this] { viewport()->update(); });
    updateScrollBars();
}

void CSelvaneView::followSplashTimer() {
    if (frame_.splashTimerRunning() && !splashTimer_.isActive())
        splashTimer_.start();
    else if (!frame_.splashTimerRunning() && splashTimer_.isActive())
        splashTimer_.stop();
}

void CSelvaneView::updateScrollBars() {
    const Qt::ScrollBarPolicy policy =
        frame_.showsScrollBars() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
    if (horizontalScrollBarPolicy() != policy) setHorizontalScrollBarPolicy(policy);
    const QSignalBlocker v(verticalScrollBar());
    const QSignalBlocker h(horizontalScrollBar());
    verticalScrollBar()->setValue(frame_.verticalThumb());
    horizontalScrollBar()->setValue(frame_.horizontalThumb());
}

void CSelvaneView::onScrollAction(Qt::Orientation orientation, int action) {
    const auto a = scrollAction(action);
    if (!a) return;
    QScrollBar* bar =
        orientation == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    if (orientation == Qt::Vertical) {
        frame_.scrollVertically(*a, bar->sliderPosition());
        bar->setSliderPosition(frame_.verticalThumb());
    } else {
        frame_.scrollHorizontally(*a, bar->sliderPosition());
        bar->setSliderPosition(frame_.horizontalThumb());
    }
    viewport()->update();
}

void CSelvaneView::scrollContentsBy(int, int) {
    // The frame scrolls by its own rules; nothing moves pixels here.
}

void CSelvaneView::paintEvent(QPaintEvent*) {
    const QSize size = viewport()->size();
    if (drawing_.size() != size) drawing_ = QImage(size, QImage::Format_RGB32);
    {
        QPainter painter(&drawing_);
        QtCanvas canvas(painter, size.width(), size.height());
        frame_.draw(canvas);
    }
    QPainter window(viewport());
    window.drawImage(0, 0, drawing_);
    window.end();
    {
        // Snapshots carry the time, which the window does not show.
        QPainter painter(&drawing_);
        QtCanvas canvas(painter, size.width(), size.height());
        frame_.finishPaint(canvas, [this] { return toImage(drawing_); });
    }
    followSplashTimer();
    if (!painted_) {
        painted_ = true;
        emit firstPaintDone();
    }
}

void CSelvaneView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        frame_.leftPress(at(event->position()));
    } else if (event->button() == Qt::RightButton) {
        const app::MmsiRequest request = frame_.rightClick(at(event->position()));
        if (request.kind == app::MmsiRequest::Kind::Message)
            ui_.messageBox(request.message, platform::BoxKind::Information);
        else if (request.kind == app::MmsiRequest::Kind::LookUp)
            startLookUp(request.mmsi);
        else if (request.kind == app::MmsiRequest::Kind::PopUp)
            app_.outputSet().windows.showPopUp({"Navtex message", request.lines, 0, 0});
    }
    viewport()->update();
}

void CSelvaneView::mouseMoveEvent(QMouseEvent* event) {
    const Qt::CursorShape shape = frame_.showsMoveCursor() ? Qt::SizeAllCursor : Qt::ArrowCursor;
    if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
    frame_.mouseMove(at(event->position()), (event->buttons() & Qt::LeftButton) != 0);
}

void CSelvaneView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) frame_.leftRelease(at(event->position()));
}

void CSelvaneView::wheelEvent(QWheelEvent* event) {
    wheelRemainder_ += event->angleDelta().y();
    while (wheelRemainder_ >= kWheelNotch || wheelRemainder_ <= -kWheelNotch) {
        const int direction = wheelRemainder_ > 0 ? 1 : -1;
        wheelRemainder_ -= direction * kWheelNotch;
        frame_.wheelNotch(direction);
    }
    updateScrollBars();
    event->accept();
}

void CSelvaneView::copy() {
    const std::string text = frame_.copySelection();
    if (text.empty()) return;
    QGuiApplication::clipboard()->setText(fromProgramText(text));
    viewport()->update();
}

void CSelvaneView::startLookUp(const std::string& mmsi) {
    if (!app_.startItuLookup(mmsi)) {
        ui_.messageBox("A look-up is already under way; its answer will come in a box.",
                       platform::BoxKind::Information);
        return;
    }
    lookUpTimer_.start();
}

void CSelvaneView::pollLookUp() {
    // The box the answer brings runs its own event loop: stop polling first.
    if (!app_.ituLookupBusy()) {
        lookUpTimer_.stop();
        return;
    }
    lookUpTimer_.stop();
    if (!app_.pollItuLookup()) lookUpTimer_.start();
}

}  // namespace selvane::gui
