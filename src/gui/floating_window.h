#pragma once
// CFloater: the floating window of the two latest messages, a topmost window
// with a caption and no system menu. Its placement and lines come from the
// output logic (output::FloatingWindow); this only shows them.
#include <QFont>
#include <QString>
#include <QWidget>

namespace selvane::gui {

class CFloater final : public QWidget {
    Q_OBJECT
  public:
    CFloater();
    void setLines(const QString& latest, const QString& previous);
    const QString& latestLine() const { return latest_; }
    const QString& previousLine() const { return previous_; }
    // Two lines of the window's text.
    int wantedClientHeight() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Only the program closes it (the toggle); the user has no close box.
    void closeEvent(QCloseEvent* event) override;

  private:
    friend class QtAlertWindows;
    bool closing_ = false;
    QFont font_;
    QString latest_;
    QString previous_;
};

}  // namespace selvane::gui
