#pragma once
// A settings dialog whose integer and text fields refuse what their setting
// cannot hold: an integer out of its range is refused with the usual
// message when OK is pressed, and the dialog stays open on that field; a
// text field takes no more bytes than the setting keeps.
#include <QDialog>
#include <QString>
#include <vector>

class QLineEdit;

namespace selvane::gui {

class CheckedDialog : public QDialog {
    Q_OBJECT
  public:
    using QDialog::QDialog;
    // "Please enter an integer between 1000 and 6000."
    static QString rangeMessage(int min, int max);

    void accept() override;

  protected:
    // An edit for a whole number in min..max; objectName names it for tests
    // and for the context help.
    QLineEdit* addIntegerField(const QString& objectName, int min, int max, int value);
    static int integerValue(const QLineEdit* field);

  private:
    struct IntegerField {
        QLineEdit* edit;
        int min;
        int max;
    };
    std::vector<IntegerField> integers_;
};

}  // namespace selvane::gui
