#include "gui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QKeySequence>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <cmath>

#include "app/application.h"
#include "app/view_frame.h"
#include "core/document.h"
#include "demod/spectrum.h"
#include "gui/hf_setup_dialog.h"
#include "gui/qt_user_interface.h"
#include "gui/spectrum_dialog.h"

namespace selvane::gui {

namespace {

constexpr const char* kAboutVersion = "4.5.9";
constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 600;

// A menu label shows '&' only when it is doubled.
QString menuLabel(const QString& text) {
    QString t = text;
    return t.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Subcarrier as the whole number of hertz the setup dialog edits.
int subcarrierForEdit(double hz) {
    if (!std::isfinite(hz) || hz < 0.0) return 0;
    if (hz > 1.0e6) return 1000000;
    return static_cast<int>(hz);
}

}  // namespace

CMainFrame::CMainFrame(app::Application& app, QtUserInterface& ui)
    : app_(app), doc_(app.doc()), ui_(ui) {
    view_ = new CSelvaneView(app_, ui_, this);
    setCentralWidget(view_);

    // The mode, view and tuning panes, each as wide as its longest text.
    const QFontMetrics fm = statusBar()->fontMetrics();
    for (auto [pane, sample] : {std::pair{&modePane_, app::kModePaneSample},
                                std::pair{&viewPane_, app::kViewPaneSample},
                                std::pair{&tuningPane_, app::kTuningPaneSample}}) {
        *pane = new QLabel(this);
        (*pane)->setMinimumWidth(fm.horizontalAdvance(QString::fromLatin1(sample)) + fm.height());
        (*pane)->setAlignment(Qt::AlignCenter);
        statusBar()->addPermanentWidget(*pane);
    }
    // Menu items without a prompt clear the message pane as they are
    // hovered; the idle text comes back then.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (text.isEmpty()) statusBar()->showMessage(QStringLiteral("Ready"));
    });
    statusBar()->showMessage(QStringLiteral("Ready"));

    buildMenus();
    resize(kDefaultWidth, kDefaultHeight);
    refresh();
}

CMainFrame::~CMainFrame() {
    // The document may still set a title while it is torn down.
    ui_.attachWindow(nullptr);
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

void CMainFrame::buildMenus() {
    QMenuBar* bar = menuBar();
    auto addMenu = [this](QMenu* parent, const QString& title) {
        QMenu* m = parent->addMenu(title);
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
        return m;
    };
    auto command = [this](QMenu* menu, const QString& label, auto handler, bool checkable = false) {
        QAction* a = menu->addAction(label);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };

    // File
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    connect(file, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
    QMenu* save = addMenu(file, QStringLiteral("Save configuration"));
    QMenu* load = addMenu(file, QStringLiteral("Load configuration"));
    for (char letter = 'A'; letter <= 'O'; ++letter) {
        const QString name(QLatin1Char{letter});
        command(save, name, [this, letter] {
            const bool ok = app_.saveConfiguration(letter);
            statusBar()->showMessage(
                ok ? QStringLiteral("Configuration %1 saved").arg(letter)
                   : QStringLiteral("Configuration %1 could not be saved").arg(letter));
        });
        command(load, name, [this, letter] {
            app_.loadConfiguration(letter);
            statusBar()->showMessage(QStringLiteral("Configuration %1 loaded").arg(letter));
            refresh();
        });
    }
    file->addSeparator();
    command(file, QStringLiteral("E&xit"), [this] { close(); });

    // Edit
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    copy_ = command(edit, QStringLiteral("&Copy"), [this] { view_->copy(); });
    copy_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    copy_->setShortcutContext(Qt::WindowShortcut);

    // View
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    connect(view, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
    signal_ = command(
        view, QStringLiteral("Signal"), [this] { selectView(app::kSignalView); }, true);
    spectrum_ = command(
        view, QStringLiteral("Spectrum (waterfall)"),
        [this] { selectView(app::kSpectrumView); }, true);
    messages_ = command(
        view, QStringLiteral("Messages"), [this] { selectView(app::kMessageView); }, true);
    chart_ = command(
        view, QStringLiteral("Chart"), [this] { selectView(app::kChartView); }, true);
    QMenu* sort = addMenu(view, QStringLiteral("Sort"));
    const std::pair<const char*, app::SortKey> sortKeys[] = {
        {"by destination", app::SortKey::Destination},
        {"by sender", app::SortKey::Sender},
        {"by message time", app::SortKey::MessageTime}};
    for (std::size_t i = 0; i < sorts_.size(); ++i) {
        const app::SortKey key = sortKeys[i].second;
        sorts_[i] = command(sort, QString::fromLatin1(sortKeys[i].first), [this, key] {
            view_->frame().sort(key);
            refresh();
        });
    }

    // Process
    QMenu* process = bar->addMenu(QStringLiteral("&Process"));
    connect(process, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
    start_ = command(process, QStringLiteral("Start"), [this] {
        if (doc_.commandState().startEnabled) doc_.StartProcessing();
        refresh();
    });
    record_ = command(process, QStringLiteral("Record"), [this] {
        if (doc_.commandState().recordEnabled) doc_.StartRecording();
        refresh();
    });
    playback_ = command(process, QStringLiteral("Playback"), [this] {
        // The playback runs its own loop over the event pump; start it once
        // the menu has finished its own event handling.
        QTimer::singleShot(0, this, [this] {
            if (!doc_.commandState().playbackEnabled) return;
            doc_.PlaybackWaveFile();
            refresh();
        });
    });
    stop_ = command(process, QStringLiteral("Stop"), [this] {
        if (doc_.commandState().stopEnabled) doc_.StopProcessing();
        refresh();
    });

    // Options
    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    connect(options, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
    vhf_ = command(
        options, QStringLiteral("VHF"), [this] { app_.selectMode(core::Mode::Vhf); }, true);
    hf_ = command(options, QStringLiteral("HF"), &CMainFrame::onHfMode, true);
    navtex_ = command(
        options, QStringLiteral("Navtex"), [this] { app_.selectMode(core::Mode::Navtex); }, true);
    dgps_ = command(
        options, QStringLiteral("DGPS"), [this] { app_.selectMode(core::Mode::Dgps); }, true);
    options->addSeparator();
    QMenu* decoder = addMenu(options, QStringLiteral("Decoder"));
    autoTune_ = command(
        decoder, QStringLiteral("Auto tune"),
        [this] {
            doc_.settings().AutoTune = doc_.settings().AutoTune ? 0 : 1;
            refresh();
        },
        true);
    altModem_ = command(
        decoder, QStringLiteral("Alternate HF modem"),
        [this] { doc_.settings().HFmodem2 = doc_.settings().HFmodem2 ? 0 : 1; }, true);
    fir_ = command(
        decoder, QStringLiteral("FIR filter"),
        [this] {
            if (doc_.commandState().firEnabled)
                doc_.settings().FirFlag = doc_.settings().FirFlag ? 0 : 1;
        },
        true);
    command(options, QStringLiteral("Spectrum range"), &CMainFrame::onSpectrumRange);
    purge_ = command(options, QStringLiteral("Purge"), &CMainFrame::onPurge);
    QMenu* audio = addMenu(options, QStringLiteral("Audio"));
    QMenu* soundcard = addMenu(audio, QStringLiteral("Soundcard"));
    auto selectCard = [this](int value) {
        return [this, value] {
            doc_.settings().Soundcard = value;
            refresh();
        };
    };
    soundcards_[4] = command(soundcard, QStringLiteral("Auto"), selectCard(4), true);
    for (int i = 0; i < 4; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const std::string& name = doc_.soundcardNames[slot];
        const QString label =
            name.empty() ? QStringLiteral("Card %1").arg(i + 1) : menuLabel(fromLocalText(name));
        soundcards_[slot] = command(soundcard, label, selectCard(i), true);
    }

    // Help
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    command(help, QStringLiteral("&About Selvane..."), &CMainFrame::showAbout);

    updateCommandStates();
}

void CMainFrame::updateCommandStates() {
    const core::CommandState s = doc_.commandState();
    start_->setEnabled(s.startEnabled);
    stop_->setEnabled(s.stopEnabled);
    playback_->setEnabled(s.playbackEnabled);
    record_->setEnabled(s.recordEnabled);
    vhf_->setChecked(s.vhfChecked);
    hf_->setChecked(s.hfChecked);
    navtex_->setChecked(s.navtexChecked);
    dgps_->setChecked(s.dgpsChecked);
    signal_->setChecked(s.signalChecked);
    messages_->setChecked(s.messagesChecked);
    chart_->setChecked(doc_.settings().ViewState == app::kChartView);
    for (QAction* sort : sorts_) sort->setEnabled(view_->frame().sortsEnabled());
    purge_->setEnabled(view_->frame().purgeEnabled());
    spectrum_->setEnabled(s.spectrumEnabled);
    spectrum_->setChecked(s.spectrumChecked);
    autoTune_->setChecked(s.autoTuneChecked);
    altModem_->setChecked(s.altModemChecked);
    fir_->setEnabled(s.firEnabled);
    fir_->setChecked(s.firChecked);
    const int card = doc_.settings().Soundcard;
    for (std::size_t i = 0; i < soundcards_.size(); ++i) {
        soundcards_[i]->setChecked(static_cast<int>(i) == card);
        // "Auto" always opens the default input; a card needs its device.
        soundcards_[i]->setEnabled(i == 4 || doc_.soundcardIds[i] != -1);
    }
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
    refresh();
}

void CMainFrame::onSpectrumRange() {
    core::Settings& s = doc_.settings();
    CSpectrumDlg dlg(s.SpectrumMin, s.SpectrumMax, this);
    if (dlg.exec() != QDialog::Accepted) return;
    const demod::SpectrumRange r = demod::storedRange(dlg.minimum(), dlg.maximum());
    s.SpectrumMin = r.min;
    s.SpectrumMax = r.max;
    app_.spectrum().waterfall().invalidate();
    refresh();
}

void CMainFrame::onPurge() {
    if (!view_->frame().purgeEnabled()) return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Selvane"),
                    QStringLiteral("Delete all messages.\nAre you sure?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    if (box.exec() != QMessageBox::Yes) return;
    view_->frame().purge();
    refresh();
}

void CMainFrame::showAbout() {
    QMessageBox box(this);
    box.setWindowTitle(QStringLiteral("About Selvane"));
    box.setIcon(QMessageBox::Information);
    box.setText(QStringLiteral("Selvane Version %1").arg(QLatin1String(kAboutVersion)));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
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
    // A playback runs inside its command and pumps events; closing under it
    // would pull the window away from the loop. "Stop" ends it first.
    if (ui_.insideCommandLoop() || doc_.playing) {
        event->ignore();
        statusBar()->showMessage(QStringLiteral("Stop the playback before closing the window"));
        return;
    }
    storePlacement();
    if (doc_.running || doc_.recording) doc_.StopProcessing();
    event->accept();
}

}  // namespace selvane::gui
