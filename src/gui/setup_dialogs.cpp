#include "gui/setup_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cmath>

#include "app/settings_table.h"
#include "gui/qt_user_interface.h"

namespace selvane::gui {

namespace {

constexpr int kMaxSubcarrierTenths = 239999;  // 23999.9 Hz: any tone a 48 kHz input carries
constexpr int kLowestPort = 1, kHighestPort = 256;
constexpr int kLowestRate = 50, kHighestRate = 4000000;
constexpr int kSmallestLabel = 4, kLargestLabel = 72;
constexpr int kHighestNetworkPort = 65535;
constexpr int kLongestFtpInterval = 7 * 24 * 3600;  // a week

// The label colours, in the order of their numbers.
constexpr const char* kColourNames[10] = {"Black",  "Olive", "Red",     "Orange",     "Yellow",
                                          "Green",  "Blue",  "Magenta", "Light grey", "White"};

QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Radio buttons in a group box, ids 0, 1, 2 ...
QGroupBox* radioGroup(QWidget* parent, const QString& title, const QStringList& labels,
                      QButtonGroup*& group, const QString& objectName) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new QRadioButton(labels[i], box);
        b->setObjectName(objectName + QString::number(i));
        group->addButton(b, i);
        layout->addWidget(b);
    }
    return box;
}

void check(QButtonGroup* group, int id) {
    if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

QString decimalText(double hz) {
    if (!std::isfinite(hz)) hz = 0.0;
    const double tenths = std::floor(std::clamp(hz, 0.0, kMaxSubcarrierTenths / 10.0) * 10.0);
    return QString::number(tenths / 10.0, 'f', 1);
}

}  // namespace

QLineEdit* settingTextField(QWidget* parent, const QString& objectName, const std::string& text) {
    auto* edit = new QLineEdit(fromProgramText(text), parent);
    edit->setObjectName(objectName);
    // One byte a character in the settings' code page.
    edit->setMaxLength(static_cast<int>(app::kMaxTextLength));
    return edit;
}

// ---- Navtex setup ----

CNavtexSetupDlg::CNavtexSetupDlg(const navtex::NavtexSetupValues& v, QWidget* parent)
    : CheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Navtex setup"));
    area_ = addIntegerField(QStringLiteral("navArea"), navtex::kMinNavArea, navtex::kMaxNavArea,
                            v.navArea);
    area_->setWhatsThis(QStringLiteral(
        "The NAVAREA you are in (1 to 16; 0 for none): its stations are named in the headers."));
    // Station and subject letters: A to Z, each at most once is enough.
    const auto letters = [this](const QString& name, const std::string& text) {
        QLineEdit* e = settingTextField(this, name, text);
        e->setMaxLength(26);
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[A-Za-z]*")), e));
        return e;
    };
    stations_ = letters(QStringLiteral("stationCodes"), v.stationCodes);
    stations_->setWhatsThis(QStringLiteral(
        "Only messages from these stations (their letters, as B1 in the header) are shown; "
        "empty for all."));
    subjects_ = letters(QStringLiteral("messageCodes"), v.messageCodes);
    subjects_->setWhatsThis(QStringLiteral(
        "Only messages of these subjects (their letters, as B2 in the header) are shown; "
        "empty for all."));
    serial_ = new QCheckBox(QStringLiteral("Enable serial Navtex input"), this);
    serial_->setObjectName(QStringLiteral("serialEnabled"));
    serial_->setChecked(v.serialEnabled);
    serial_->setWhatsThis(QStringLiteral(
        "Read the text of a NAVTEX receiver on a serial port instead of decoding audio."));
    port_ = addIntegerField(QStringLiteral("serialPort"), kLowestPort, kHighestPort, v.serialPort);
    rate_ = addIntegerField(QStringLiteral("serialRate"), kLowestRate, kHighestRate, v.serialRate);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Local Navarea"), area_);
    form->addRow(QStringLiteral("Include station codes"), stations_);
    form->addRow(QStringLiteral("Include message codes"), subjects_);
    form->addRow(serial_);
    portLabel_ = new QLabel(QStringLiteral("Navtex serial input port"), this);
    rateLabel_ = new QLabel(QStringLiteral("Navtex serial data rate"), this);
    form->addRow(portLabel_, port_);
    form->addRow(rateLabel_, rate_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
    connect(serial_, &QCheckBox::toggled, this, &CNavtexSetupDlg::showSerialFields);
    showSerialFields(v.serialEnabled);
}

void CNavtexSetupDlg::showSerialFields(bool shown) {
    for (QWidget* w : std::initializer_list<QWidget*>{port_, rate_, portLabel_, rateLabel_})
        w->setVisible(shown);
}

navtex::NavtexSetupValues CNavtexSetupDlg::values() const {
    navtex::NavtexSetupValues v;
    v.navArea = integerValue(area_);
    v.stationCodes = toProgramText(stations_->text().toUpper());
    v.messageCodes = toProgramText(subjects_->text().toUpper());
    v.serialEnabled = serial_->isChecked();
    v.serialPort = integerValue(port_);
    v.serialRate = integerValue(rate_);
    return v;
}

// ---- DGPS demodulator ----

CDgpsDlg::CDgpsDlg(const core::Settings& s, QWidget* parent) : CheckedDialog(parent) {
    setWindowTitle(QStringLiteral("DGPS demodulator"));
    subcarrier_ = new QLineEdit(decimalText(s.Subcarrier), this);
    subcarrier_->setObjectName(QStringLiteral("subcarrier"));
    subcarrier_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,5}(\\.[0-9]?)?")), subcarrier_));
    subcarrier_->setWhatsThis(QStringLiteral(
        "The audio frequency between the two MSK tones, in Hz (the beacon's frequency minus the "
        "receiver's, in upper sideband)."));
    auto* rateBox = radioGroup(this, QStringLiteral("Data rate"),
                               {QStringLiteral("100 baud"), QStringLiteral("200 baud"),
                                QStringLiteral("Auto")},
                               rate_, QStringLiteral("rate"));
    auto* typesBox = radioGroup(this, QStringLiteral("Display message"),
                                {QStringLiteral("All types"), QStringLiteral("types 3,7,16 only")},
                                types_, QStringLiteral("types"));
    afc_ = new QCheckBox(QStringLiteral("Afc"), this);
    afc_->setObjectName(QStringLiteral("afc"));
    afc_->setWhatsThis(QStringLiteral("Follow the beacon's frequency, a quarter hertz at a time."));
    check(rate_, s.DgpsBaud >= 0 && s.DgpsBaud <= 2 ? s.DgpsBaud : 0);
    check(types_, s.DgpsType == 1 ? 1 : 0);
    afc_->setChecked(s.DgpsAfc != 0);
    connect(rate_, &QButtonGroup::idClicked, this, &CDgpsDlg::rateChosen);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Nominal audio subcarrier"), subcarrier_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    row->addWidget(rateBox);
    row->addWidget(typesBox);
    layout->addLayout(row);
    layout->addWidget(afc_);
    layout->addWidget(okCancel(this));
    rateChosen(rate_->checkedId());
}

void CDgpsDlg::rateChosen(int baud) {
    // Following the frequency needs one rate to listen to.
    afc_->setVisible(baud != 2);
}

void CDgpsDlg::accept() {
    bool ok = false;
    const double hz = subcarrier_->text().toDouble(&ok);
    if (!ok || hz < 0.0 || hz > kMaxSubcarrierTenths / 10.0) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("Please enter a number between 0 and %1.")
                            .arg(kMaxSubcarrierTenths / 10.0, 0, 'f', 1),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        subcarrier_->setFocus();
        return;
    }
    CheckedDialog::accept();
}

void CDgpsDlg::apply(core::Settings& s) const {
    s.Subcarrier = subcarrier_->text().toDouble();
    s.DgpsBaud = rate_->checkedId();
    s.DgpsType = types_->checkedId();
    s.DgpsAfc = afc_->isChecked() ? 1 : 0;
}

// ---- Message filter ----

namespace {

struct FilterSwitch {
    const char* label;
    std::int32_t core::Settings::*field;
};
constexpr FilterSwitch kFormats[] = {
    {"Area call", &core::Settings::Fmt102},    {"VTS call", &core::Settings::Fmt103},
    {"Distress call", &core::Settings::Fmt112}, {"Group call", &core::Settings::Fmt114},
    {"All ships", &core::Settings::Fmt116},     {"Ship call", &core::Settings::Fmt120},
    {"Atis call", &core::Settings::Fmt121},     {"Auto call", &core::Settings::Fmt123}};
constexpr FilterSwitch kCategories[] = {{"Routine", &core::Settings::Cat100},
                                        {"VTS", &core::Settings::Cat103},
                                        {"Safety", &core::Settings::Cat108},
                                        {"Urgency", &core::Settings::Cat110},
                                        {"Distress", &core::Settings::Cat112}};

}  // namespace

CExcludeDlg::CExcludeDlg(const core::Settings& s, QWidget* parent)
    : QDialog(parent), list_(s.ExcludeMMSI) {
    setWindowTitle(QStringLiteral("Message filter"));
    mmsi_ = new QLineEdit(QStringLiteral("0"), this);
    mmsi_->setObjectName(QStringLiteral("mmsi"));
    mmsi_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,10}")), mmsi_));
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QStringLiteral("add"));
    add->setAutoDefault(false);
    auto* remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("remove"));
    remove->setAutoDefault(false);
    listBox_ = new QListWidget(this);
    listBox_->setObjectName(QStringLiteral("mmsiList"));
    listBox_->setWhatsThis(QStringLiteral(
        "The MMSIs the filter below includes or excludes (up to 50)."));
    connect(add, &QPushButton::clicked, this, &CExcludeDlg::addEntered);
    connect(remove, &QPushButton::clicked, this, &CExcludeDlg::removeSelected);

    auto* modeBox = radioGroup(this, QStringLiteral("MMSI filter"),
                               {QStringLiteral("No MMSI filter"), QStringLiteral("Include these"),
                                QStringLiteral("Exclude these")},
                               mode_, QStringLiteral("mode"));
    check(mode_, s.MMSIFilter >= 0 && s.MMSIFilter <= 2 ? s.MMSIFilter : 0);

    auto* formatBox = new QGroupBox(QStringLiteral("Formats"), this);
    auto* formatLayout = new QVBoxLayout(formatBox);
    for (const FilterSwitch& f : kFormats) {
        auto* c = new QCheckBox(QString::fromLatin1(f.label), formatBox);
        c->setObjectName(QString::fromLatin1(f.label));
        c->setChecked(s.*f.field != 0);
        formats_.push_back(c);
        formatLayout->addWidget(c);
    }
    auto* categoryBox = new QGroupBox(QStringLiteral("Categories"), this);
    auto* categoryLayout = new QVBoxLayout(categoryBox);
    for (const FilterSwitch& f : kCategories) {
        auto* c = new QCheckBox(QString::fromLatin1(f.label), categoryBox);
        c->setObjectName(QStringLiteral("category ") + QString::fromLatin1(f.label));
        c->setChecked(s.*f.field != 0);
        categories_.push_back(c);
        categoryLayout->addWidget(c);
    }

    auto* left = new QVBoxLayout;
    auto* entry = new QHBoxLayout;
    entry->addWidget(mmsi_);
    entry->addWidget(add);
    entry->addWidget(remove);
    left->addLayout(entry);
    left->addWidget(listBox_);
    left->addWidget(modeBox);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(formatBox);
    columns->addWidget(categoryBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(okCancel(this));
    showList();
}

void CExcludeDlg::showList() {
    listBox_->clear();
    for (const std::string& e : list_.entries()) listBox_->addItem(QString::fromStdString(e));
}

void CExcludeDlg::addEntered() {
    list_.add(core::parseMmsiField(mmsi_->text().toStdString()));
    mmsi_->setText(QStringLiteral("0"));
    showList();
}

void CExcludeDlg::removeSelected() {
    list_.remove(listBox_->currentRow());
    showList();
}

void CExcludeDlg::apply(core::Settings& s) const {
    s.MMSIFilter = mode_->checkedId();
    s.ExcludeMMSI = list_.toSlots();
    for (std::size_t i = 0; i < formats_.size(); ++i)
        s.*kFormats[i].field = formats_[i]->isChecked() ? 1 : 0;
    for (std::size_t i = 0; i < categories_.size(); ++i)
        s.*kCategories[i].field = categories_[i]->isChecked() ? 1 : 0;
}

// ---- Labels ----

CLabelDlg::CLabelDlg(const core::Settings& s, QWidget* parent) : CheckedDialog(parent) {
    setWindowTitle(QStringLiteral("Labels"));
    size_ = addIntegerField(QStringLiteral("size"), kSmallestLabel, kLargestLabel, s.LabelSize);
    const auto colours = [this](const QString& name, int index) {
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        for (const char* n : kColourNames) box->addItem(QString::fromLatin1(n));
        box->setCurrentIndex(index >= 0 && index < 10 ? index : 0);
        return box;
    };
    colour_ = colours(QStringLiteral("colour"), s.LabelColour);
    background_ = colours(QStringLiteral("background"), s.LabelBackground);
    opaque_ = new QCheckBox(QStringLiteral("Opaque background"), this);
    opaque_->setObjectName(QStringLiteral("opaque"));
    opaque_->setChecked(s.LabelOpaque != 0);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Size (points)"), size_);
    form->addRow(QStringLiteral("Colour"), colour_);
    form->addRow(opaque_);
    form->addRow(QStringLiteral("Background"), background_);
    form->addRow(okCancel(this));
}

void CLabelDlg::apply(core::Settings& s) const {
    s.LabelSize = integerValue(size_);
    s.LabelColour = colour_->currentIndex();
    s.LabelOpaque = opaque_->isChecked() ? 1 : 0;
    s.LabelBackground = background_->currentIndex();
}

// ---- Alerts ----

CMMSIDlg::CMMSIDlg(const core::Settings& s, QWidget* parent)
    : QDialog(parent), list_(s.AlertString) {
    setWindowTitle(QStringLiteral("Alert on message content"));
    listBox_ = new QListWidget(this);
    listBox_->setObjectName(QStringLiteral("strings"));
    enable_ = new QCheckBox(QStringLiteral("Enable alerts"), this);
    enable_->setObjectName(QStringLiteral("enable"));
    enable_->setChecked(s.EnableAlerts != 0);
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QStringLiteral("add"));
    auto* remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("remove"));
    connect(add, &QPushButton::clicked, this, [this] { addString(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        list_.remove(listBox_->currentRow());
        showList();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Alert on any of these strings in a message"), this));
    layout->addWidget(listBox_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(enable_);
    layout->addWidget(okCancel(this));
    showList();
}

void CMMSIDlg::addString() {
    CAddAlertDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted) return;
    list_.add(dlg.text());
    showList();
}

void CMMSIDlg::showList() {
    listBox_->clear();
    for (const std::string& e : list_.entries()) listBox_->addItem(fromProgramText(e));
}

void CMMSIDlg::apply(core::Settings& s) const {
    s.AlertString = list_.toSlots();
    s.EnableAlerts = enable_->isChecked() ? 1 : 0;
}

CAddAlertDlg::CAddAlertDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Add Alert String"));
    text_ = settingTextField(this, QStringLiteral("text"), "");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(okCancel(this));
}

std::string CAddAlertDlg::text() const {
    return toProgramText(text_->text());
}

CShellDlg::CShellDlg(const core::Settings& s, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Shell command on alert"));
    alarm_ = settingTextField(this, QStringLiteral("alarmCommand"), s.AlarmShellString);
    alert_ = settingTextField(this, QStringLiteral("alertCommand"), s.AlertShellString);
    alarmOn_ = new QCheckBox(QStringLiteral("Enable shell on alarm"), this);
    alarmOn_->setObjectName(QStringLiteral("alarmEnabled"));
    alarmOn_->setChecked(s.AlarmShellEnabled != 0);
    alertOn_ = new QCheckBox(QStringLiteral("Enable shell on alert"), this);
    alertOn_->setObjectName(QStringLiteral("alertEnabled"));
    alertOn_->setChecked(s.AlertShellEnabled != 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Shell command to execute on alarm (distress) :"), this));
    layout->addWidget(alarm_);
    layout->addWidget(alarmOn_);
    layout->addWidget(new QLabel(QStringLiteral("Shell command to execute on alert :"), this));
    layout->addWidget(alert_);
    layout->addWidget(alertOn_);
    layout->addWidget(okCancel(this));
}

void CShellDlg::apply(core::Settings& s) const {
    s.AlarmShellString = toProgramText(alarm_->text());
    s.AlertShellString = toProgramText(alert_->text());
    s.AlarmShellEnabled = alarmOn_->isChecked() ? 1 : 0;
    s.AlertShellEnabled = alertOn_->isChecked() ? 1 : 0;
}

// ---- Network outputs ----

CUdpDlg::CUdpDlg(const core::Settings& s, QWidget* parent) : CheckedDialog(parent) {
    setWindowTitle(QStringLiteral("UDP/IP Output settings"));
    destination_ = settingTextField(this, QStringLiteral("destination"), s.UdpDestIP);
    destinationPort_ =
        addIntegerField(QStringLiteral("destinationPort"), 0, kHighestNetworkPort, s.UdpDestPort);
    sourcePort_ =
        addIntegerField(QStringLiteral("sourcePort"), 0, kHighestNetworkPort, s.UdpSourcePort);
    ident_ = settingTextField(this, QStringLiteral("ident"), s.UdpSourceIdent);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Destination IP Address"), destination_);
    form->addRow(QStringLiteral("Destination Port"), destinationPort_);
    form->addRow(QStringLiteral("Source Port"), sourcePort_);
    form->addRow(QStringLiteral("Source identification"), ident_);
    form->addRow(okCancel(this));
}

void CUdpDlg::apply(core::Settings& s) const {
    s.UdpDestIP = toProgramText(destination_->text());
    s.UdpDestPort = integerValue(destinationPort_);
    s.UdpSourcePort = integerValue(sourcePort_);
    s.UdpSourceIdent = toProgramText(ident_->text());
}

CFTPDlg::CFTPDlg(const core::Settings& s, QWidget* parent) : CheckedDialog(parent) {
    setWindowTitle(QStringLiteral("FTP setup"));
    seconds_ = addIntegerField(QStringLiteral("seconds"), 0, kLongestFtpInterval, s.FTPseconds);
    server_ = settingTextField(this, QStringLiteral("server"), s.FTPserver);
    user_ = settingTextField(this, QStringLiteral("user"), s.FTPusername);
    directory_ = settingTextField(this, QStringLiteral("directory"), s.FTPdirectory);
    password_ = settingTextField(this, QStringLiteral("password"), s.FTPpassword);
    password_->setEchoMode(QLineEdit::Password);
    textFile_ = settingTextField(this, QStringLiteral("textFile"), s.FTPfile);
    imageFile_ = settingTextField(this, QStringLiteral("imageFile"), s.FTPimage);
    auto* interval = new QHBoxLayout;
    interval->addWidget(seconds_);
    interval->addWidget(new QLabel(QStringLiteral("secs"), this));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("FTP update interval"), interval);
    form->addRow(QStringLiteral("FTP server"), server_);
    form->addRow(QStringLiteral("FTP username"), user_);
    form->addRow(QStringLiteral("FTP directory"), directory_);
    form->addRow(QStringLiteral("FTP password"), password_);
    form->addRow(QStringLiteral("FTP text file"), textFile_);
    form->addRow(QStringLiteral("FTP image file"), imageFile_);
    form->addRow(okCancel(this));
}

void CFTPDlg::apply(core::Settings& s) const {
    s.FTPseconds = integerValue(seconds_);
    s.FTPserver = toProgramText(server_->text());
    s.FTPusername = toProgramText(user_->text());
    s.FTPdirectory = toProgramText(directory_->text());
    s.FTPpassword = toProgramText(password_->text());
    s.FTPfile = toProgramText(textFile_->text());
    s.FTPimage = toProgramText(imageFile_->text());
}

// ---- Directories ----

std::optional<std::string> chooseDirectory(QWidget* parent, const QString& title,
                                           const std::string& current) {
    const QString chosen =
        QFileDialog::getExistingDirectory(parent, title, fromLocalText(current));
    if (chosen.isEmpty()) return std::nullopt;
    std::string path = QFile::encodeName(chosen).toStdString();
    if (path.empty() || path.back() != '/') path += '/';
    if (path.size() > app::kMaxTextLength) {
        QMessageBox box(QMessageBox::Warning, title,
                        QStringLiteral("The path of this folder is longer than the %1 characters "
                                       "a setting can hold; choose a folder nearer the root.")
                            .arg(app::kMaxTextLength),
                        QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return std::nullopt;
    }
    return path;
}

}  // namespace selvane::gui
