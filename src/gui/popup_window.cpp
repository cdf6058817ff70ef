#include "gui/popup_window.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "gui/qt_user_interface.h"

namespace selvane::gui {

namespace {

const QColor kGround(245, 245, 255);

}  // namespace

CPopUp::CPopUp(const platform::PopUp& content)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(content.title.empty() ? QStringLiteral("Selvane")
                                         : fromProgramText(content.title));
    const std::size_t n = std::min(content.lines.size(), platform::PopUp::kMaxLines);
    for (std::size_t i = 0; i < n; ++i) lines_.append(fromProgramText(content.lines[i]));
    const QSize fitted = fittedSize();
    resize(content.width > 0 ? content.width : fitted.width(),
           content.height > 0 ? content.height : fitted.height());
}

QSize CPopUp::fittedSize() const {
    const QFontMetrics m(font());
    int width = 100;
    for (const QString& line : lines_) width = std::max(width, m.horizontalAdvance(line) + 8);
    return {width, std::max(100, m.height() * static_cast<int>(lines_.size()))};
}

void CPopUp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kGround);
    p.setPen(Qt::black);
    const int h = QFontMetrics(font()).height();
    for (int i = 0; i < lines_.size(); ++i)
        p.drawText(QRect(0, i * h, width(), h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   lines_[i]);
}

}  // namespace selvane::gui
