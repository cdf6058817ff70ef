#pragma once
// CDistressDlg, "Distress message received": a modeless window with the
// message of the latest distress alarm and a "Cancel" button that closes it.
#include <QDialog>
#include <string>

class QLabel;

namespace selvane::gui {

class CDistressDlg final : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Distress message received";

    explicit CDistressDlg(QWidget* parent = nullptr);
    // The message, program text; shown as plain text whatever it holds.
    void setMessage(const std::string& message);
    QString message() const;

  private:
    QLabel* text_ = nullptr;
};

}  // namespace selvane::gui
