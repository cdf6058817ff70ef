#pragma once
// "Spectrum display range": the bottom and top of the waterfall in Hz.
#include "gui/checked_dialog.h"

class QLineEdit;

namespace selvane::gui {

class CSpectrumDlg final : public CheckedDialog {
    Q_OBJECT
  public:
    static constexpr int kMinLowest = 0, kMinHighest = 5000;
    static constexpr int kMaxLowest = 1000, kMaxHighest = 6000;

    CSpectrumDlg(int spectrumMin, int spectrumMax, QWidget* parent = nullptr);
    int minimum() const;
    int maximum() const;

  private:
    QLineEdit* min_ = nullptr;
    QLineEdit* max_ = nullptr;
};

}  // namespace selvane::gui
