#include "gui/spectrum_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace selvane::gui {

CSpectrumDlg::CSpectrumDlg(int spectrumMin, int spectrumMax, QWidget* parent)
    : CheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Spectrum display range"));
    min_ = addIntegerField(QStringLiteral("min"), kMinLowest, kMinHighest, spectrumMin);
    max_ = addIntegerField(QStringLiteral("max"), kMaxLowest, kMaxHighest, spectrumMax);
    min_->setWhatsThis(QStringLiteral("The frequency at the bottom of the waterfall, in Hz."));
    max_->setWhatsThis(QStringLiteral("The frequency at the top of the waterfall, in Hz."));

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("min"), min_);
    form->addRow(QStringLiteral("max"), max_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSpectrumDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

int CSpectrumDlg::minimum() const {
    return integerValue(min_);
}

int CSpectrumDlg::maximum() const {
    return integerValue(max_);
}

}  // namespace selvane::gui
