#include "gui/distress_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/qt_user_interface.h"

namespace selvane::gui {

CDistressDlg::CDistressDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(kTitle));
    setModal(false);
    // "Cancel" destroys the window; the next alarm makes a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setMinimumWidth(480);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
}

void CDistressDlg::setMessage(const std::string& message) {
    text_->setText(fromProgramText(message));
}

QString CDistressDlg::message() const {
    return text_->text();
}

}  // namespace selvane::gui
