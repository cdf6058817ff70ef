#include "gui/checked_dialog.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>

namespace selvane::gui {

QString CheckedDialog::rangeMessage(int min, int max) {
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max);
}

QLineEdit* CheckedDialog::addIntegerField(const QString& objectName, int min, int max,
                                          int value) {
    auto* edit = new QLineEdit(QString::number(value), this);
    edit->setObjectName(objectName);
    // Digits with an optional sign, no more than an int has; the range is
    // checked on OK so that an entry on its way to a valid number is not
    // fought while it is typed.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-+]?[0-9]{0,10}")), edit));
    integers_.push_back({edit, min, max});
    return edit;
}

int CheckedDialog::integerValue(const QLineEdit* field) {
    return field->text().toInt();
}

void CheckedDialog::accept() {
    for (const IntegerField& f : integers_) {
        bool ok = false;
        const qlonglong v = f.edit->text().toLongLong(&ok);
        if (ok && v >= f.min && v <= f.max) continue;
        QMessageBox box(QMessageBox::Warning, windowTitle(), rangeMessage(f.min, f.max),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        f.edit->setFocus();
        f.edit->selectAll();
        return;
    }
    QDialog::accept();
}

}  // namespace selvane::gui
