#include "gui/qt_user_interface.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "core/document.h"
#include "gui/file_filter.h"
#include "gui/main_window.h"

namespace selvane::gui {

namespace {

// The bytes 0x80..0x9F of Windows-1252; the other bytes are Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// A pause this short between two pumps would only slow a playback down; the
// window still answers "Stop" within a few tens of milliseconds.
constexpr qint64 kMinPumpIntervalMs = 30;

}  // namespace

QString fromProgramText(const std::string& text) {
    QString s;
    s.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0)
            s.append(QChar(kCp1252High[b - 0x80]));
        else
            s.append(QChar(static_cast<char16_t>(b)));
    }
    return s;
}

std::string toProgramText(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        char byte = '?';
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] == u && u != 0xFFFD) byte = static_cast<char>(0x80 + i);
        out.push_back(byte);
    }
    return out;
}

QString fromLocalText(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QtUserInterface::QtUserInterface() {
    processTimer_.setInterval(kProcessPeriodMs);
    refreshTimer_.setInterval(kRefreshPeriodMs);
    QObject::connect(&processTimer_, &QTimer::timeout, [this] {
        if (doc_) doc_->OnProcessTimer();
    });
    QObject::connect(&refreshTimer_, &QTimer::timeout, [this] { requestRedraw(); });
    sinceLastPump_.start();
}

QtUserInterface::~QtUserInterface() {
    while (waitCursorDepth_ > 0) setWaitCursor(false);
}

void QtUserInterface::attachWindow(CMainFrame* window) {
    window_ = window;
    if (window_) window_->setWindowTitle(title_);
}

void QtUserInterface::messageBox(const std::string& text, platform::BoxKind kind) {
    QWidget* parent = window_ && window_->isVisible() ? window_ : nullptr;
    const QString title = QStringLiteral("Selvane");
    const QString body = fromProgramText(text);
    // A box is modal: the wait cursor of a running command must not cover it.
    const bool cursorWasOverridden = waitCursorDepth_ > 0;
    if (cursorWasOverridden) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const QMessageBox::Icon icon = kind == platform::BoxKind::Error     ? QMessageBox::Critical
                                   : kind == platform::BoxKind::Warning ? QMessageBox::Warning
                                                                        : QMessageBox::Information;
    // Decoded radio text and names from files or web pages are shown as
    // they are, never read as markup.
    QMessageBox box(icon, title, body, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    if (cursorWasOverridden) QApplication::restoreOverrideCursor();
}

void QtUserInterface::setTitle(const std::string& title) {
    title_ = fromProgramText(title);
    if (window_) window_->setWindowTitle(title_);
}

std::optional<std::string> QtUserInterface::chooseOpenFile(const std::string& filter,
                                                           const std::string& /*defaultExtension*/,
                                                           const std::string& initialName) {
    // The initial name is often a pattern such as "*.wav", which the filter
    // already expresses; only a real name preselects a file.
    QString start;
    if (initialName.find_first_of("*?") == std::string::npos) start = fromLocalText(initialName);
    const QString qtFilter = QString::fromStdString(toQtFileFilter(filter));
    const QString chosen =
        QFileDialog::getOpenFileName(window_, QStringLiteral("Open"), start, qtFilter);
    if (chosen.isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen).toStdString();
}

void QtUserInterface::requestRedraw() {
    if (window_) window_->refresh();
}

void QtUserInterface::setWaitCursor(bool on) {
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++waitCursorDepth_;
    } else if (waitCursorDepth_ > 0) {
        QApplication::restoreOverrideCursor();
        --waitCursorDepth_;
    }
}

void QtUserInterface::pumpEvents() {
    if (sinceLastPump_.elapsed() < kMinPumpIntervalMs) return;
    ++pumpDepth_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --pumpDepth_;
    sinceLastPump_.restart();
}

void QtUserInterface::startProcessTimer() {
    processTimer_.start();
}
void QtUserInterface::stopProcessTimer() {
    processTimer_.stop();
}
void QtUserInterface::startRefreshTimer() {
    refreshTimer_.start();
}
void QtUserInterface::stopRefreshTimer() {
    refreshTimer_.stop();
}

void QtUserInterface::requestQuit(int exitCode) {
    // Queued: the caller (the processing cycle) finishes its work first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); },
        Qt::QueuedConnection);
}

}  // namespace selvane::gui
