// The window's frame on the offscreen platform: menus, tool bar and keys
// from the command table, and each settings dialog set by its fields'
// names, accepted, and compared with the settings; Cancel changes nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "app/commands.h"
#include "gui/main_window.h"
#include "gui/qt_user_interface.h"
#include "gui/setup_dialogs.h"
#include "window_fixture.h"

namespace selvane::gui {
namespace {

using namespace app::cmd;

using test::field;
using FrameTest = test::WindowTest;

// Closes the next message box that shows.
void closeNextBox() {
    test::onNextModal([](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) box->accept();
    });
}

TEST_F(FrameTest, MenusToolBarAndKeysComeFromTheTable) {
    QStringList titles;
    for (QAction* a : window->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Process", "&Options", "&Help"}));
    int buttons = 0;
    for (QAction* a : window->toolBar()->actions()) buttons += a->isSeparator() ? 0 : 1;
    EXPECT_EQ(buttons, 28);
    for (const app::Command& c : app::commandTable()) {
        if (c.label == "-") continue;
        QAction* a = window->action(c.id);
        ASSERT_NE(a, nullptr) << c.id;
        EXPECT_EQ(a->statusTip().toStdString(), c.prompt);
    }
    EXPECT_EQ(window->action(kCopy)->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_C),
                                   QKeySequence(Qt::CTRL | Qt::Key_Insert)}));
    EXPECT_EQ(window->action(kAbortEscape)->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(window->action(kAbortX)->shortcut(), QKeySequence(Qt::Key_X));
    EXPECT_EQ(window->action(kHelp)->shortcut(), QKeySequence(Qt::Key_F1));

    // View > Toolbar and Status Bar hide and show them, their checks follow.
    window->run(kToolBar);
    EXPECT_TRUE(window->toolBar()->isHidden());
    EXPECT_FALSE(window->action(kToolBar)->isChecked());
    window->run(kToolBar);
    EXPECT_FALSE(window->toolBar()->isHidden());
    window->run(kStatusBar);
    EXPECT_TRUE(window->statusBar()->isHidden());
    EXPECT_FALSE(window->action(kStatusBar)->isChecked());

    // A disabled command does nothing, whatever reaches it.
    EXPECT_FALSE(window->action(kStop)->isEnabled());
    window->action(kStop)->trigger();
    EXPECT_FALSE(t.doc().running);
}

TEST_F(FrameTest, NavtexSetupStoresItsFieldsAndRefusesAnAreaOutOfRange) {
    core::Settings& s = t.settings();
    CNavtexSetupDlg dlg(navtex::navtexSetupValues(s));
    EXPECT_TRUE(field<QLineEdit>(dlg, "serialPort")->isHidden()) << "hidden while serial is off";
    field<QCheckBox>(dlg, "serialEnabled")->setChecked(true);
    EXPECT_FALSE(field<QLineEdit>(dlg, "serialPort")->isHidden());
    field<QLineEdit>(dlg, "navArea")->setText(QStringLiteral("17"));
    closeNextBox();
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted) << "NAVAREA 17 is refused";
    field<QLineEdit>(dlg, "navArea")->setText(QStringLiteral("1"));
    field<QLineEdit>(dlg, "stationCodes")->setText(QStringLiteral("ka"));
    field<QLineEdit>(dlg, "serialRate")->setText(QStringLiteral("4800"));
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    const navtex::NavtexSetupValues v = dlg.values();
    EXPECT_EQ(v.navArea, 1);
    EXPECT_EQ(v.stationCodes, "KA");
    EXPECT_TRUE(v.serialEnabled);
    EXPECT_EQ(v.serialRate, 4800);
    // The text fields take no more than a setting holds, and letters only.
    QLineEdit* codes = field<QLineEdit>(dlg, "messageCodes");
    QTest::keyClicks(codes, QStringLiteral("ab1c") + QString(40, QLatin1Char('z')));
    EXPECT_EQ(codes->text(), QStringLiteral("abc") + QString(23, QLatin1Char('z')));
}

TEST_F(FrameTest, DgpsDialogShowsAfcForOneRateOnlyAndStoresAllFour) {
    core::Settings& s = t.settings();
    s.Subcarrier = 1700.27;
    s.DgpsBaud = 2;
    CDgpsDlg dlg(s);
    EXPECT_EQ(field<QLineEdit>(dlg, "subcarrier")->text(), QStringLiteral("1700.2"));
    EXPECT_TRUE(field<QCheckBox>(dlg, "afc")->isHidden());
    field<QRadioButton>(dlg, "rate1")->click();
    EXPECT_FALSE(field<QCheckBox>(dlg, "afc")->isHidden());
    field<QCheckBox>(dlg, "afc")->setChecked(true);
    field<QRadioButton>(dlg, "types1")->click();
    field<QLineEdit>(dlg, "subcarrier")->setText(QStringLiteral("1000.5"));
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    core::Settings copy = s;
    dlg.apply(copy);
    EXPECT_DOUBLE_EQ(copy.Subcarrier, 1000.5);
    EXPECT_EQ(copy.DgpsBaud, 1);
    EXPECT_EQ(copy.DgpsType, 1);
    EXPECT_EQ(copy.DgpsAfc, 1);
    EXPECT_DOUBLE_EQ(s.Subcarrier, 1700.27) << "nothing written before apply";
}

TEST_F(FrameTest, MessageFilterAddsSortedNineDigitEntries) {
    core::Settings& s = t.settings();
    s.ExcludeMMSI[0] = 235012345;
    CExcludeDlg dlg(s);
    QLineEdit* mmsi = field<QLineEdit>(dlg, "mmsi");
    QPushButton* add = field<QPushButton>(dlg, "add");
    for (const char* entry : {"2320004", "0", "1000000000", "211234560"}) {
        mmsi->setText(QString::fromLatin1(entry));
        add->click();
        EXPECT_EQ(mmsi->text(), QStringLiteral("0"));
    }
    QListWidget* list = field<QListWidget>(dlg, "mmsiList");
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    EXPECT_EQ(shown, (QStringList{"002320004", "211234560", "235012345"}));
    list->setCurrentRow(1);
    field<QPushButton>(dlg, "remove")->click();
    field<QRadioButton>(dlg, "mode2")->click();
    field<QCheckBox>(dlg, "Distress call")->setChecked(false);
    field<QCheckBox>(dlg, "category Routine")->setChecked(false);
    core::Settings copy = s;
    dlg.apply(copy);
    EXPECT_EQ(copy.MMSIFilter, 2);
    EXPECT_EQ(copy.ExcludeMMSI[0], 2320004);
    EXPECT_EQ(copy.ExcludeMMSI[1], 235012345);
    EXPECT_EQ(copy.ExcludeMMSI[2], 0);
    EXPECT_EQ(copy.Fmt112, 0);
    EXPECT_EQ(copy.Cat100, 0);
    EXPECT_EQ(copy.Fmt102, 1);
}

TEST_F(FrameTest, LabelsDialogRefusesSizesOutOfRange) {
    core::Settings& s = t.settings();
    CLabelDlg dlg(s);
    field<QLineEdit>(dlg, "size")->setText(QStringLiteral("200"));
    closeNextBox();
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    field<QLineEdit>(dlg, "size")->setText(QStringLiteral("14"));
    field<QComboBox>(dlg, "colour")->setCurrentIndex(2);
    field<QCheckBox>(dlg, "opaque")->setChecked(true);
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    dlg.apply(s);
    EXPECT_EQ(s.LabelSize, 14);
    EXPECT_EQ(s.LabelColour, 2);
    EXPECT_EQ(s.LabelOpaque, 1);
    EXPECT_EQ(s.LabelBackground, 9);
}

TEST_F(FrameTest, AlertDialogsKeepTheStringsSortedAndStoreTheCommands) {
    core::Settings& s = t.settings();
    s.AlertString[3] = "UNLIT";
    s.AlertString[7] = "buoy";
    CMMSIDlg dlg(s);
    test::onNextModal([](QWidget* w) {
        auto* add = qobject_cast<CAddAlertDlg*>(w);
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->windowTitle(), QStringLiteral("Add Alert String"));
        field<QLineEdit>(*add, "text")->setText(QStringLiteral("Mayday"));
        add->accept();
    });
    field<QPushButton>(dlg, "add")->click();
    QListWidget* list = field<QListWidget>(dlg, "strings");
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    EXPECT_EQ(shown, (QStringList{"buoy", "Mayday", "UNLIT"}));
    list->setCurrentRow(0);
    field<QPushButton>(dlg, "remove")->click();
    field<QCheckBox>(dlg, "enable")->setChecked(false);
    dlg.apply(s);
    EXPECT_EQ(s.AlertString[0], "Mayday");
    EXPECT_EQ(s.AlertString[1], "UNLIT");
    EXPECT_EQ(s.AlertString[3], "");
    EXPECT_EQ(s.AlertString[7], "");
    EXPECT_EQ(s.EnableAlerts, 0);

    CShellDlg shell(s);
    field<QLineEdit>(shell, "alarmCommand")->setText(QStringLiteral("alarm-mail"));
    field<QCheckBox>(shell, "alertEnabled")->setChecked(true);
    shell.apply(s);
    EXPECT_EQ(s.AlarmShellString, "alarm-mail");
    EXPECT_EQ(s.AlertShellString, "blatalert.sh");
    EXPECT_EQ(s.AlarmShellEnabled, 0);
    EXPECT_EQ(s.AlertShellEnabled, 1);
}

TEST_F(FrameTest, NetworkDialogsRefusePortsOutOfRangeAndHideThePassword) {
    core::Settings& s = t.settings();
    CUdpDlg udp(s);
    field<QLineEdit>(udp, "destinationPort")->setText(QStringLiteral("70000"));
    closeNextBox();
    udp.accept();
    EXPECT_NE(udp.result(), QDialog::Accepted);
    field<QLineEdit>(udp, "destinationPort")->setText(QStringLiteral("4600"));
    field<QLineEdit>(udp, "destination")->setText(QStringLiteral("192.168.1.255"));
    field<QLineEdit>(udp, "ident")->setText(QStringLiteral("Coast 2"));
    udp.accept();
    ASSERT_EQ(udp.result(), QDialog::Accepted);
    udp.apply(s);
    EXPECT_EQ(s.UdpDestIP, "192.168.1.255");
    EXPECT_EQ(s.UdpDestPort, 4600);
    EXPECT_EQ(s.UdpSourcePort, 4531);
    EXPECT_EQ(s.UdpSourceIdent, "Coast 2");

    CFTPDlg ftp(s);
    QLineEdit* password = field<QLineEdit>(ftp, "password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->maxLength(), 126);
    password->setText(QStringLiteral("s3cret"));
    field<QLineEdit>(ftp, "seconds")->setText(QStringLiteral("300"));
    field<QLineEdit>(ftp, "server")->setText(QStringLiteral("ftp.example.org:2121"));
    ftp.accept();
    ASSERT_EQ(ftp.result(), QDialog::Accepted);
    ftp.apply(s);
    EXPECT_EQ(s.FTPseconds, 300);
    EXPECT_EQ(s.FTPserver, "ftp.example.org:2121");
    EXPECT_EQ(s.FTPpassword, "s3cret");
    EXPECT_EQ(s.FTPfile, "currentmessages.txt");

    // Enable switches the datagrams and is checked; Setup waits for Stop.
    window->run(kUdpEnable);
    EXPECT_EQ(s.UdpFlag, 1);
    EXPECT_TRUE(window->action(kUdpEnable)->isChecked());
    t.doc().running = true;
    window->refresh();
    EXPECT_FALSE(window->action(kUdpSetup)->isEnabled());
    t.doc().running = false;
}

TEST_F(FrameTest, TextFieldsHoldWhatASettingHolds) {
    QWidget parent;
    QLineEdit* e = settingTextField(&parent, QStringLiteral("text"), "caf\xE9");
    EXPECT_EQ(e->text(), QStringLiteral("caf\u00E9"));
    e->setText(QString(200, QLatin1Char('a')));
    EXPECT_EQ(e->text().size(), 126);
    EXPECT_EQ(toProgramText(QStringLiteral("\u00B0\u20AC\u4E2D")), "\xB0\x80?");
}

}  // namespace
}  // namespace selvane::gui
