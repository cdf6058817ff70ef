#include "gui/main_window.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>
#include <cmath>

#include "app/application.h"
#include "app/commands.h"
#include "app/help_commands.h"
#include "app/view_frame.h"
#include "chart/chart.h"
#include "core/document.h"
#include "demod/spectrum.h"
#include "gui/hf_setup_dialog.h"
#include "gui/qt_user_interface.h"
#include "gui/setup_dialogs.h"
#include "gui/spectrum_dialog.h"
#include "navtex/navtex_setup.h"
#include "output/output_set.h"
#include "platform/shell_linux.h"

// The icons are compiled into the window's library; a static library's
// resources are registered by name.
static void registerIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace selvane::gui {

namespace {

constexpr int kDefaultWidth = 1040;
constexpr int kDefaultHeight = 600;

// The tool-bar picture of each command that has one.
const std::map<int, const char*>& iconNames() {
    static const std::map<int, const char*> names = [] {
        std::map<int, const char*> m{
            {app::cmd::kLoadChart, "load-chart"},  {app::cmd::kStart, "start"},
            {app::cmd::kRecord, "record"},         {app::cmd::kStop, "stop"},
            {app::cmd::kPlayback, "playback"},     {app::cmd::kVhf, "mode-vhf"},
            {app::cmd::kHf, "mode-hf"},            {app::cmd::kNavtex, "mode-navtex"},
            {app::cmd::kDgps, "mode-dgps"},        {app::cmd::kSaveChartImage, "save-image"},
            {app::cmd::kChart, "view-chart"},      {app::cmd::kMessages, "view-messages"},
            {app::cmd::kSpectrum, "view-spectrum"}, {app::cmd::kSignal, "view-signal"},
            {app::cmd::kZoomIn, "zoom-in"},        {app::cmd::kZoomOut, "zoom-out"},
            {app::cmd::kContextHelp, "context-help"}, {app::cmd::kAbout, "about"}};
        static const char* quick[10] = {"quick-1", "quick-2", "quick-3", "quick-4", "quick-5",
                                        "quick-6", "quick-7", "quick-8", "quick-9", "quick-10"};
        for (int n = 1; n <= 10; ++n) m[app::cmd::quickGo(n)] = quick[n - 1];
        return m;
    }();
    return names;
}

// Subcarrier as the whole number of hertz the setup dialog edits.
int subcarrierForEdit(double hz) {
    if (!std::isfinite(hz) || hz < 0.0) return 0;
    if (hz > 1.0e6) return 1000000;
    return static_cast<int>(hz);
}

// A menu label shows '&' only when it is doubled.
QString menuLabel(const QString& text) {
    QString t = text;
    return t.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

const char* viewAnchor(int viewState) {
    switch (viewState) {
        case app::kSignalView:
            return "signal-view";
        case app::kMessageView:
            return "message-view";
        case app::kSpectrumView:
            return "spectrum-view";
        default:
            return "chart-view";
    }
}

}  // namespace

CMainFrame::CMainFrame(app::Application& app, QtUserInterface& ui)
    : app_(app), doc_(app.doc()), ui_(ui) {
    registerIcons();
    setWindowIcon(QIcon(QStringLiteral(":/icons/selvane.png")));
    view_ = new CSelvaneView(app_, ui_, this);
    setCentralWidget(view_);

    // The mode, view and tuning panes, each as wide as its longest text.
    const QFontMetrics fm = statusBar()->fontMetrics();
    for (auto [pane, sample, help] :
         {std::tuple{&modePane_, app::kModePaneSample, "The mode: what is decoded."},
          std::tuple{&viewPane_, app::kViewPaneSample, "The view shown."},
          std::tuple{&tuningPane_, app::kTuningPaneSample,
                     "The audio frequency the demodulator listens on, and for NAVTEX whether "
                     "it is in step with the signal."}}) {
        *pane = new QLabel(this);
        (*pane)->setMinimumWidth(fm.horizontalAdvance(QString::fromLatin1(sample)) + fm.height());
        (*pane)->setAlignment(Qt::AlignCenter);
        (*pane)->setWhatsThis(QString::fromLatin1(help));
        statusBar()->addPermanentWidget(*pane);
    }
    // Menu items without a prompt clear the message pane as they are
    // hovered; the idle text comes back then.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty()) statusBar()->showMessage(QStringLiteral("Ready"));
    });
    statusBar()->showMessage(QStringLiteral("Ready"));

    defineHandlers();
    buildCommands();
    app_.setDgpsRateBox([this] { showRateBox(); }, [this] { destroyRateBox(); });
    resize(kDefaultWidth, kDefaultHeight);
    refresh();
}

CMainFrame::~CMainFrame() {
    app_.setDgpsRateBox({}, {});
    // The document may still set a title while it is torn down.
    ui_.attachWindow(nullptr);
}

app::CommandContext CMainFrame::context() const {
    return app::CommandContext{app_, view_->frame(), toolBar_ && !toolBar_->isHidden(),
                               !statusBar()->isHidden()};
}

QAction* CMainFrame::action(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::run(int id) {
    const app::Command* c = app::findCommand(id);
    if (!c || !app::commandEnabled(*c, context())) return;
    if (c->toggle && app::runToggle(*c, app_)) {
        refresh();
        return;
    }
    if (const auto h = handlers_.find(id); h != handlers_.end()) h->second();
    refresh();
}

QMenu* CMainFrame::menuFor(const std::string& path) {
    if (const auto it = menus_.find(path); it != menus_.end()) return it->second;
    const std::size_t cut = path.rfind('>');
    const QString title = QString::fromStdString(cut == std::string::npos ? path : path.substr(cut + 1));
    QMenu* menu = nullptr;
    if (cut == std::string::npos) {
        menu = menuBar()->addMenu(QLatin1Char('&') + title);
    } else {
        menu = menuFor(path.substr(0, cut))->addMenu(title);
    }
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
    menus_[path] = menu;
    return menu;
}

void CMainFrame::buildCommands() {
    const app::CommandContext ctx = context();
    for (const app::Command& c : app::commandTable()) {
        if (c.label == "-") {
            menuFor(c.menu)->addSeparator();
            continue;
        }
        // Fixed labels carry their mnemonic '&'; texts from names do not.
        auto* a = new QAction(c.text ? menuLabel(fromLocalText(app::commandText(c, ctx)))
                                     : QString::fromStdString(c.label),
                              this);
        a->setStatusTip(QString::fromStdString(c.prompt));
        a->setToolTip(QString::fromStdString(c.prompt));
        a->setWhatsThis(QString::fromStdString(c.prompt));
        a->setCheckable(app::commandChecked(c, ctx).has_value());
        if (!c.keys.empty()) {
            QList<QKeySequence> keys;
            for (const QString& k : QString::fromStdString(c.keys).split(QLatin1Char(';')))
                keys << QKeySequence(k);
            a->setShortcuts(keys);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        if (const auto icon = iconNames().find(c.id); icon != iconNames().end())
            a->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(icon->second))));
        const int id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { run(id); });
        actions_[id] = a;
        if (c.menu.empty())
            addAction(a);  // keys and tool bar only
        else
            menuFor(c.menu)->addAction(a);
    }

    toolBar_ = addToolBar(QStringLiteral("Tool bar"));
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setIconSize(QSize(24, 24));
    for (int id : app::toolBarLayout()) {
        if (id == 0)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(actions_.at(id));
    }
}

void CMainFrame::updateCommandStates() {
    const app::CommandContext ctx = context();
    for (const auto& [id, a] : actions_) {
        const app::Command* c = app::findCommand(id);
        a->setEnabled(app::commandEnabled(*c, ctx));
        if (const auto checked = app::commandChecked(*c, ctx)) a->setChecked(*checked);
        if (c->text) {
            // Sound card names come from the sound system, chart names from
            // the file system.
            a->setText(menuLabel(fromLocalText(c->text(ctx))));
        }
    }
}

void CMainFrame::refresh() {
    // Shortcuts and tool buttons act only while enabled: the states follow
    // the document, not just the opening of a menu.
    updateCommandStates();
    view_->updateScrollBars();
    view_->viewport()->update();
    const app::StatusPanes panes = app::statusPanes(app_);
    modePane_->setText(fromProgramText(panes.mode));
    viewPane_->setText(fromProgramText(panes.view));
    tuningPane_->setText(fromProgramText(panes.tuning));
}

void CMainFrame::selectView(int viewState) {
    view_->frame().selectView(viewState);
    refresh();
}

void CMainFrame::defineHandlers() {
    using namespace app::cmd;
    auto& h = handlers_;
    for (char letter = 'A'; letter <= 'O'; ++letter) {
        h[saveConfiguration(letter)] = [this, letter] {
            const bool ok = app_.saveConfiguration(letter);
            statusBar()->showMessage(
                ok ? QStringLiteral("Configuration %1 saved").arg(letter)
                   : QStringLiteral("Configuration %1 could not be saved").arg(letter));
        };
        h[loadConfiguration(letter)] = [this, letter] {
            app_.loadConfiguration(letter);
            statusBar()->showMessage(QStringLiteral("Configuration %1 loaded").arg(letter));
        };
    }
    h[kExit] = [this] { close(); };
    h[kCopy] = [this] { view_->copy(); };
    h[kToolBar] = [this] { toolBar_->setVisible(toolBar_->isHidden()); };
    h[kStatusBar] = [this] { statusBar()->setVisible(statusBar()->isHidden()); };
    h[kSignal] = [this] { selectView(app::kSignalView); };
    h[kMessages] = [this] { selectView(app::kMessageView); };
    h[kSpectrum] = [this] { selectView(app::kSpectrumView); };
    h[kChart] = [this] { selectView(app::kChartView); };
    h[kSortDestination] = [this] { view_->frame().sort(app::SortKey::Destination); };
    h[kSortSender] = [this] { view_->frame().sort(app::SortKey::Sender); };
    h[kSortTime] = [this] { view_->frame().sort(app::SortKey::MessageTime); };
    h[kStart] = [this] { doc_.StartProcessing(); };
    h[kRecord] = [this] { doc_.StartRecording(); };
    h[kPlayback] = [this] {
        // A dialog runs its own event loop; open it once the menu or the
        // key that asked for it has finished.
        QTimer::singleShot(0, this, [this] {
            if (!doc_.commandState().playbackEnabled) return;
            doc_.PlaybackWaveFile();
            refresh();
        });
    };
    h[kStop] = [this] { doc_.StopProcessing(); };
    h[kVhf] = [this] { app_.selectMode(core::Mode::Vhf); };
    h[kHf] = [this] { onHfMode(); };
    h[kNavtex] = [this] { onNavtexMode(); };
    h[kDgps] = [this] { onDgpsMode(); };
    h[kMixer] = [this] {
        app::openMixer({platform::programInPath, platform::spawnDetached}, ui_);
    };
    h[kSoundcardAuto] = [this] { doc_.settings().Soundcard = 4; };
    for (int i = 0; i < 4; ++i) h[kSoundcard1 + i] = [this, i] { doc_.settings().Soundcard = i; };
    h[kFilterMessages] = [this] { onFilterMessages(); };
    h[kLabels] = [this] { onLabels(); };
    for (int id : {kLogDirectory, kShipInfoDirectory, kChartDirectory})
        h[id] = [this, id] { onDirectory(id); };
    h[kSpectrumRange] = [this] { onSpectrumRange(); };
    defineChartHandlers();
    defineOutputHandlers();
    h[kPurge] = [this] { onPurge(); };
    h[kHelpTopics] = [this] { onHelp(""); };
    h[kHelp] = [this] { onHelp(viewAnchor(doc_.settings().ViewState)); };
    h[kContextHelp] = [] { QWhatsThis::enterWhatsThisMode(); };
    h[kContact] = [this] {
        ui_.messageBox(app::contactText(app_.paths()), platform::BoxKind::Information);
    };
    h[kUpdates] = [this] {
        platform::LinuxShell shell;
        app::checkForUpdates(app_.paths(), shell, ui_);
    };
    h[kAbout] = [this] { showAbout(); };
    h[kNothing] = [] {};
}

void CMainFrame::defineChartHandlers() {
    using namespace app::cmd;
    auto& h = handlers_;
    chart::Chart& chart = app_.chart();
    h[kLoadChart] = [this] {
        // The file dialog runs its own event loop: after the menu has closed.
        QTimer::singleShot(0, this, [this] {
            app_.chart().selectChart();
            refresh();
        });
    };
    h[kSaveChartImage] = [this] {
        view_->frame().requestSnapshot();
        doc_.requestRedraw();
    };
    h[kZoomIn] = [&chart] { chart.zoomIn(); };
    h[kZoomOut] = [&chart] { chart.zoomOut(); };
    for (int n = 1; n <= 10; ++n) {
        h[quickGo(n)] = [this, n] { view_->frame().goQuickChart(n - 1); };
        h[quickSet(n)] = [&chart, n] { chart.setQuickChart(n - 1); };
        h[quickClear(n)] = [&chart, n] { chart.clearQuickChart(n - 1); };
    }
}

void CMainFrame::defineOutputHandlers() {
    using namespace app::cmd;
    auto& h = handlers_;
    output::OutputSet& outputs = app_.outputSet();
    h[kAlertOnContent] = [this] {
        CMMSIDlg dlg(doc_.settings(), this);
        if (dlg.exec() == QDialog::Accepted) dlg.apply(doc_.settings());
    };
    h[kShellOnAlert] = [this] {
        CShellDlg dlg(doc_.settings(), this);
        if (dlg.exec() == QDialog::Accepted) dlg.apply(doc_.settings());
    };
    h[kFtpMessages] = [this] {
        CFTPDlg dlg(doc_.settings(), this);
        if (dlg.exec() == QDialog::Accepted) dlg.apply(doc_.settings());
    };
    h[kUdpSetup] = [this, &outputs] {
        if (doc_.running) return;
        CUdpDlg dlg(doc_.settings(), this);
        if (dlg.exec() != QDialog::Accepted) return;
        dlg.apply(doc_.settings());
        outputs.udp.settingsChanged(doc_.running);
    };
    h[kUdpEnable] = [this, &outputs] {
        doc_.settings().UdpFlag = doc_.settings().UdpFlag ? 0 : 1;
        outputs.udp.settingsChanged(doc_.running);
    };
    h[kFloating] = [&outputs] { outputs.floating.toggle(); };
    h[kStartScript] = [this] {
        QTimer::singleShot(0, this, [this] {
            if (!app_.scriptCommandState().startEnabled) return;
            app_.startScript();
            refresh();
        });
    };
    for (int id : {kAbortScript, kAbortEscape, kAbortX}) h[id] = [this] { app_.abortScript(); };
}

void CMainFrame::onHfMode() {
    app_.selectMode(core::Mode::Hf);
    CHFSetupDlg dlg(this);
    core::Settings& s = doc_.settings();
    dlg.setValues(subcarrierForEdit(s.Subcarrier), s.HFinv != 0, doc_.monitoringFrequency);
    if (dlg.exec() == QDialog::Accepted) {
        s.Subcarrier = dlg.subcarrierHz();
        s.HFinv = dlg.invertedTones() ? 1 : 0;
        doc_.monitoringFrequency = dlg.monitoringFrequency();
    }
}

void CMainFrame::onNavtexMode() {
    navtex::NavtexSetupSteps steps;
    steps.selectMode = [this] { doc_.SelectMode(core::Mode::Navtex); };
    steps.dialog = [this](const navtex::NavtexSetupValues& v)
        -> std::optional<navtex::NavtexSetupValues> {
        CNavtexSetupDlg dlg(v, this);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        return dlg.values();
    };
    steps.resetDecoder = [this] { app_.resetNavtexDecoder(); };
    navtex::runNavtexSetupCommand(doc_.settings(), ui_, steps);
}

void CMainFrame::onDgpsMode() {
    app_.selectMode(core::Mode::Dgps);
    CDgpsDlg dlg(doc_.settings(), this);
    if (dlg.exec() == QDialog::Accepted) dlg.apply(doc_.settings());
}

void CMainFrame::onSpectrumRange() {
    core::Settings& s = doc_.settings();
    CSpectrumDlg dlg(s.SpectrumMin, s.SpectrumMax, this);
    if (dlg.exec() != QDialog::Accepted) return;
    const demod::SpectrumRange r = demod::storedRange(dlg.minimum(), dlg.maximum());
    s.SpectrumMin = r.min;
    s.SpectrumMax = r.max;
    app_.spectrum().waterfall().invalidate();
}

void CMainFrame::onFilterMessages() {
    CExcludeDlg dlg(doc_.settings(), this);
    if (dlg.exec() == QDialog::Accepted) dlg.apply(doc_.settings());
}

void CMainFrame::onLabels() {
    CLabelDlg dlg(doc_.settings(), this);
    if (dlg.exec() == QDialog::Accepted) dlg.apply(doc_.settings());
}

void CMainFrame::onDirectory(int id) {
    core::Settings& s = doc_.settings();
    std::string* setting = id == app::cmd::kLogDirectory        ? &s.LogDirectory
                           : id == app::cmd::kShipInfoDirectory ? &s.ShipInfoDirectory
                                                                : &s.ChartDirectory;
    const QString title = id == app::cmd::kLogDirectory
                              ? QStringLiteral("Choose the directory for the log files")
                          : id == app::cmd::kShipInfoDirectory
                              ? QStringLiteral("Choose the directory for the shipinfo file")
                              : QStringLiteral("Choose the directory for the Chart file");
    if (auto chosen = chooseDirectory(this, title, *setting)) *setting = *chosen;
    // Whatever the answer, the setting ends with a separator.
    if (setting->empty() || setting->back() != '/') *setting += '/';
}

void CMainFrame::onPurge() {
    if (!view_->frame().purgeEnabled()) return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Selvane"),
                    QStringLiteral("Delete all messages.\nAre you sure?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    if (box.exec() != QMessageBox::Yes) return;
    view_->frame().purge();
}

void CMainFrame::onHelp(const std::string& anchor) {
    platform::LinuxShell shell;
    app::openUserGuide(app_.paths(), shell, ui_, anchor);
}

void CMainFrame::showAbout() {
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("About Selvane"));
    box.setIconPixmap(windowIcon().pixmap(64, 64));
    box.setTextFormat(Qt::PlainText);
    box.setText(
        QStringLiteral("Selvane Version %1").arg(QString::fromStdString(app::programVersion())));
    box.setInformativeText(QStringLiteral(
        "Receiver-decoder for VHF and MF/HF DSC, NAVTEX and DGPS."));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void CMainFrame::showRateBox() {
    if (rateBox_) return;
    rateBox_ = new QDialog(this);
    rateBox_->setWindowTitle(QStringLiteral("Baud rate"));
    rateBox_->setObjectName(QStringLiteral("rateBox"));
    auto* group = new QButtonGroup(rateBox_);
    auto* layout = new QHBoxLayout(rateBox_);
    // The buttons in the box's order; their ids are the DgpsBaud values.
    for (auto [label, baud] : {std::pair{"100", 0}, std::pair{"auto", 2}, std::pair{"200", 1}}) {
        auto* b = new QPushButton(QString::fromLatin1(label), rateBox_);
        b->setCheckable(true);
        b->setChecked(doc_.settings().DgpsBaud == baud);
        group->addButton(b, baud);
        layout->addWidget(b);
    }
    group->setExclusive(true);
    connect(group, &QButtonGroup::idClicked, this, [this](int baud) {
        doc_.settings().DgpsBaud = baud;
        refresh();
    });
    rateBox_->setModal(false);
    rateBox_->show();
}

void CMainFrame::destroyRateBox() {
    delete rateBox_;
    rateBox_ = nullptr;
}

void CMainFrame::restorePlacement() {
    const core::Rect& r = doc_.settings().MainWndPlace;
    if (r[2] == 0) return;
    const int width = r[2] - r[0];
    const int height = r[3] - r[1];
    if (width <= 0 || height <= 0) return;
    const QRect rect(r[0], r[1], width, height);
    // A rectangle stored on a screen that is no longer there keeps its size
    // but not its place.
    if (QGuiApplication::screenAt(rect.center()) != nullptr)
        setGeometry(rect);
    else
        resize(rect.size());
}

void CMainFrame::storePlacement() {
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    doc_.settings().MainWndPlace = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A playback that runs inside its command pumps events; closing under it
    // would pull the window away from the loop. "Stop" ends it first.
    if (ui_.insideCommandLoop()) {
        event->ignore();
        statusBar()->showMessage(QStringLiteral("Stop the playback before closing the window"));
        return;
    }
    storePlacement();
    if (doc_.running || doc_.recording || doc_.playing) doc_.StopProcessing();
    event->accept();
}

}  // namespace selvane::gui
