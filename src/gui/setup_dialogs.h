#pragma once
// The settings dialogs of the window. Each opens on a copy of its settings,
// refuses what a setting cannot hold (a number out of its range, a text over
// the 126 bytes a setting keeps), and writes back only on OK. Fields carry
// object names, used by the context help and the tests.
#include <QString>

#include "core/message_filter.h"
#include "core/settings.h"
#include "gui/checked_dialog.h"
#include "navtex/navtex_setup.h"
#include "output/alert_string_list.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace selvane::gui {

// A text field for a setting: at most the bytes a setting keeps.
QLineEdit* settingTextField(QWidget* parent, const QString& objectName, const std::string& text);

// "Navtex setup".
class CNavtexSetupDlg final : public CheckedDialog {
    Q_OBJECT
  public:
    explicit CNavtexSetupDlg(const navtex::NavtexSetupValues& values, QWidget* parent = nullptr);
    navtex::NavtexSetupValues values() const;

  private:
    void showSerialFields(bool shown);
    QLineEdit* area_ = nullptr;
    QLineEdit* stations_ = nullptr;
    QLineEdit* subjects_ = nullptr;
    QCheckBox* serial_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QLabel* rateLabel_ = nullptr;
};

// "DGPS demodulator": subcarrier, data rate, messages shown, AFC.
class CDgpsDlg final : public CheckedDialog {
    Q_OBJECT
  public:
    explicit CDgpsDlg(const core::Settings& settings, QWidget* parent = nullptr);
    void accept() override;
    // On OK: Subcarrier, DgpsBaud, DgpsType, DgpsAfc.
    void apply(core::Settings& settings) const;

  private:
    void rateChosen(int baud);
    QLineEdit* subcarrier_ = nullptr;
    QButtonGroup* rate_ = nullptr;
    QButtonGroup* types_ = nullptr;
    QCheckBox* afc_ = nullptr;
};

// "Message filter": the MMSI list with its mode and the format and category
// switches.
class CExcludeDlg final : public QDialog {
    Q_OBJECT
  public:
    explicit CExcludeDlg(const core::Settings& settings, QWidget* parent = nullptr);
    // On OK: MMSIFilter, ExcludeMMSI, Fmt102..Fmt123, Cat100..Cat112.
    void apply(core::Settings& settings) const;

  private:
    void addEntered();
    void removeSelected();
    void showList();
    core::MmsiFilterList list_;
    QLineEdit* mmsi_ = nullptr;
    QListWidget* listBox_ = nullptr;
    QButtonGroup* mode_ = nullptr;
    std::vector<QCheckBox*> formats_;
    std::vector<QCheckBox*> categories_;
};

// "Labels": size and colours of the chart's labels.
class CLabelDlg final : public CheckedDialog {
    Q_OBJECT
  public:
    explicit CLabelDlg(const core::Settings& settings, QWidget* parent = nullptr);
    // On OK: LabelSize, LabelColour, LabelOpaque, LabelBackground.
    void apply(core::Settings& settings) const;

  private:
    QLineEdit* size_ = nullptr;
    QComboBox* colour_ = nullptr;
    QCheckBox* opaque_ = nullptr;
    QComboBox* background_ = nullptr;
};

// "Alert on message content": the alert strings, kept sorted, with "Add"
// (through "Add Alert String") and "Remove", and the "Enable alerts" switch.
class CMMSIDlg final : public QDialog {
    Q_OBJECT
  public:
    explicit CMMSIDlg(const core::Settings& settings, QWidget* parent = nullptr);
    // On OK: AlertString00..49 and EnableAlerts.
    void apply(core::Settings& settings) const;

  private:
    void addString();
    void showList();
    output::AlertStringList list_;
    QListWidget* listBox_ = nullptr;
    QCheckBox* enable_ = nullptr;
};

// "Add Alert String": one text field.
class CAddAlertDlg final : public QDialog {
    Q_OBJECT
  public:
    explicit CAddAlertDlg(QWidget* parent = nullptr);
    std::string text() const;

  private:
    QLineEdit* text_ = nullptr;
};

// "Shell command on alert": the commands run on an alarm and on an alert.
class CShellDlg final : public QDialog {
    Q_OBJECT
  public:
    explicit CShellDlg(const core::Settings& settings, QWidget* parent = nullptr);
    // On OK: AlarmShellString, AlertShellString and their two switches.
    void apply(core::Settings& settings) const;

  private:
    QLineEdit* alarm_ = nullptr;
    QLineEdit* alert_ = nullptr;
    QCheckBox* alarmOn_ = nullptr;
    QCheckBox* alertOn_ = nullptr;
};

// "UDP/IP Output settings".
class CUdpDlg final : public CheckedDialog {
    Q_OBJECT
  public:
    explicit CUdpDlg(const core::Settings& settings, QWidget* parent = nullptr);
    // On OK: UdpDestIP, UdpDestPort, UdpSourcePort, UdpSourceIdent.
    void apply(core::Settings& settings) const;

  private:
    QLineEdit* destination_ = nullptr;
    QLineEdit* destinationPort_ = nullptr;
    QLineEdit* sourcePort_ = nullptr;
    QLineEdit* ident_ = nullptr;
};

// "FTP setup": interval, server, account, folder and the two file names;
// the password is not shown as it is typed.
class CFTPDlg final : public CheckedDialog {
    Q_OBJECT
  public:
    explicit CFTPDlg(const core::Settings& settings, QWidget* parent = nullptr);
    // On OK: FTPseconds, FTPserver, FTPusername, FTPdirectory, FTPpassword,
    // FTPfile, FTPimage.
    void apply(core::Settings& settings) const;

  private:
    QLineEdit* seconds_ = nullptr;
    QLineEdit* server_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* directory_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* textFile_ = nullptr;
    QLineEdit* imageFile_ = nullptr;
};

// The folder choosers of Options > Directories: the chosen folder with a
// '/' at its end, or nothing when cancelled; a folder whose path a setting
// cannot hold is refused with a message.
std::optional<std::string> chooseDirectory(QWidget* parent, const QString& title,
                                           const std::string& current);

}  // namespace selvane::gui
