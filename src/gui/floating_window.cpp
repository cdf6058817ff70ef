#include "gui/floating_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QPainter>

#include "output/floating_window.h"

namespace selvane::gui {

using output::FloatingWindow;

CFloater::CFloater()
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint) {
    setWindowTitle(QString::fromLatin1(FloatingWindow::kCaption));
    // A small face, so that the second line at its fixed place is whole.
    font_.setPixelSize(12);
    setFont(font_);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int CFloater::wantedClientHeight() const {
    return FloatingWindow::clientHeight(
        QFontMetrics(font_)
            .boundingRect(QString::fromLatin1(FloatingWindow::kMeasureText))
            .height());
}

void CFloater::setLines(const QString& latest, const QString& previous) {
    latest_ = latest;
    previous_ = previous;
    repaint();  // at once, as the line is committed
}

void CFloater::paintEvent(QPaintEvent*) {
    if (height() != wantedClientHeight()) resize(width(), wantedClientHeight());
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    p.setFont(font_);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    p.drawText(QRect(0, 0, width(), height()), flags, latest_);
    p.drawText(QRect(0, FloatingWindow::kSecondLineY, width(), height()), flags, previous_);
}

void CFloater::closeEvent(QCloseEvent* event) {
    if (closing_)
        event->accept();
    else
        event->ignore();
}

}  // namespace selvane::gui
