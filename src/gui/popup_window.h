#pragma once
// CPopUp: an information window of text lines, topmost, with a caption and a
// close box, painted on a pale blue ground. Callers give a title, the lines
// (program text, at most 50 are shown) and the client size, or 0 to fit it
// to the lines.
#include <QStringList>
#include <QWidget>

#include "platform/alert_windows.h"

namespace selvane::gui {

class CPopUp final : public QWidget {
    Q_OBJECT
  public:
    explicit CPopUp(const platform::PopUp& content);
    const QStringList& lines() const { return lines_; }
    // The client size that fits the lines.
    QSize fittedSize() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QStringList lines_;
};

}  // namespace selvane::gui
