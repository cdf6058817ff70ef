// The desktop window on the offscreen platform: whole-pixel columns of the
// message font, scroll bars that follow the view, Copy from the keyboard to
// the clipboard, the spectrum range dialog, the Purge question, the painted
// tuning marker and message boxes that never read text as markup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

#include "app/commands.h"
#include "app/view_frame.h"
#include "chart/chart.h"
#include "gui/main_window.h"
#include "gui/qt_canvas.h"
#include "gui/qt_user_interface.h"
#include "gui/spectrum_dialog.h"
#include "window_fixture.h"

namespace selvane::gui {
namespace {

using test::answerNextBox;
using test::onNextModal;
using test::WindowTest;

TEST_F(WindowTest, ChartViewPansZoomsAndPlotsWithTheMoveCursor) {
    t.settings().Mapname = std::string(SELVANE_TEST_DATA_DIR) + "/../../samples/charts/english-channel.jpg";
    t.app->settingsOverridden();
    addLine("DISTRESS (distress) from 235012345 flooding N50\xB0 30' W001\xB0 15'  14:32UTC");
    window->resize(900, 600);
    showView(app::kChartView);
    const chart::Chart& chart = t.app->chart();
    ASSERT_TRUE(chart.imageShown());
    EXPECT_EQ(chart.centre(), (platform::Point{600, 293}));
    // The distress mark is painted red where the calibration puts it.
    QWidget* port = window->view()->viewport();
    const chart::Viewport v = chart.viewport(port->width(), port->height());
    const auto mark = chart::positionToScreen(*chart.transform(), v, {50.5, -1.25});
    ASSERT_TRUE(mark);
    EXPECT_EQ(window->view()->drawing().pixelColor(mark->x, mark->y - 3), QColor(255, 0, 0));

    QTest::mouseMove(port, QPoint(400, 300));
    EXPECT_EQ(port->cursor().shape(), Qt::SizeAllCursor);
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(port, QPoint(300, 250));
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_EQ(chart.centre(), (platform::Point{700, 343}));
    for (int notch : {-120, -120, 120}) {
        QWheelEvent wheel(QPointF(10, 10), port->mapToGlobal(QPointF(10, 10)), {}, {0, notch},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &wheel);
    }
    EXPECT_DOUBLE_EQ(t.settings().Mapscale, 1.414) << "one step a notch, towards the user in";

    // The menu's chart commands: zoom, keep as quick chart 1, a snapshot.
    window->run(app::cmd::kZoomOut);
    EXPECT_DOUBLE_EQ(t.settings().Mapscale, 1.0);
    window->run(app::cmd::quickSet(1));
    EXPECT_EQ(t.settings().Quick[0], t.settings().Mapname);
    EXPECT_TRUE(window->action(app::cmd::quickGo(1))->isEnabled());
    EXPECT_EQ(window->action(app::cmd::quickGo(1))->text(), QStringLiteral("english-channel"));
    window->run(app::cmd::kSaveChartImage);
    port->repaint();
    int snapshots = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.settings().LogDirectory))
        snapshots += e.path().filename().string().rfind("dscimage", 0) == 0 ? 1 : 0;
    EXPECT_EQ(snapshots, 1);
}

TEST(MessageFont, ColumnEightyIsAtEightyCharacterWidths) {
    QImage image(1200, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    QtCanvas canvas(painter, image.width(), image.height());
    const core::TextMetrics m = core::measureMessageText(canvas);
    ASSERT_GT(m.charWidth, 4);
    EXPECT_EQ(canvas.textExtent(std::string(80, 'M')).width, 80 * m.charWidth);
    EXPECT_EQ(canvas.textExtent("0123456789 (routine) from 235012345").width, 35 * m.charWidth);
    core::MessageViewState state;
    EXPECT_EQ(core::characterAt(80 * m.charWidth, state, m), 80);
}

TEST_F(WindowTest, ScrollBarsFollowTheViewAlsoAfterAConfigurationLoad) {
    for (int view : {1, 0, 1, 3, 1}) {
        t.doc().SelectMode(core::Mode::Hf);
        showView(view);
        const auto want = view == 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        EXPECT_EQ(window->view()->verticalScrollBarPolicy(), want) << view;
        EXPECT_EQ(window->view()->horizontalScrollBarPolicy(), want) << view;
    }
    t.settings().ViewState = 0;
    ASSERT_TRUE(t.app->saveConfiguration('E'));
    showView(1);
    t.app->loadConfiguration('E');
    EXPECT_EQ(window->view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(WindowTest, CopyShortcutsPutTheSelectionOnTheClipboard) {
    addLine("older line of text");
    addLine("newest line of text");
    showView(1);
    const core::TextMetrics m = window->view()->frame().metrics();
    QWidget* port = window->view()->viewport();
    QApplication::setActiveWindow(window.get());
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_C),
                                     QKeySequence(Qt::CTRL | Qt::Key_Insert)}) {
        QApplication::clipboard()->clear();
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(7 * m.charWidth, m.lineHeight / 2));
        QTest::mouseMove(port, QPoint(5 * m.charWidth, m.lineHeight * 3 / 2));
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(5 * m.charWidth, m.lineHeight * 3 / 2));
        QTest::keySequence(window.get(), keys);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line of text\r\nolder"))
            << keys.toString().toStdString();
    }
}

// Escape and X end a running script, and do nothing while none runs.
TEST_F(WindowTest, EscapeAndXAbortARunningScript) {
    const std::string script = (t.dir / "wait.txt").string();
    std::ofstream(script) << "wait for 1:00:00\n";
    QApplication::setActiveWindow(window.get());
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_X)}) {
        ASSERT_TRUE(t.app->startScriptFile(script));
        window->refresh();
        QTest::keySequence(window.get(), keys);
        EXPECT_FALSE(t.app->scripts().running()) << keys.toString().toStdString();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Selvane from Ardwyn - script ended"));
    }
}

TEST_F(WindowTest, SpectrumRangeDialogRefusesOutOfRangeAndAcceptsTheRest) {
    struct Case {
        const char* min;
        const char* max;
        bool accepted;
    } cases[] = {{"1500", "1200", true}, {"0", "6000", true}, {"0", "7000", false},
                 {"-1", "2000", false},  {"5001", "6000", false}, {"", "2000", false}};
    for (const Case& c : cases) {
        CSpectrumDlg dlg(0, 2000);
        dlg.findChild<QLineEdit*>(QStringLiteral("min"))->setText(QString::fromLatin1(c.min));
        dlg.findChild<QLineEdit*>(QStringLiteral("max"))->setText(QString::fromLatin1(c.max));
        QString shown;
        if (!c.accepted) {
            onNextModal([&shown](QWidget* w) {
                shown = qobject_cast<QMessageBox*>(w)->text();
                qobject_cast<QMessageBox*>(w)->accept();
            });
        }
        dlg.accept();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.min << " " << c.max;
        if (c.accepted) {
            EXPECT_EQ(dlg.minimum(), QString::fromLatin1(c.min).toInt());
            EXPECT_EQ(dlg.maximum(), QString::fromLatin1(c.max).toInt());
        } else {
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Please enter an integer between")))
                << shown.toStdString();
        }
    }
}

TEST_F(WindowTest, PurgeAsksAndOnlyYesDeletes) {
    QAction* purge = window->action(app::cmd::kPurge);
    ASSERT_NE(purge, nullptr);
    addLine("a line");
    answerNextBox(QMessageBox::No);
    purge->trigger();
    EXPECT_FALSE(t.doc().messages().empty());
    answerNextBox(QMessageBox::Yes);
    purge->trigger();
    EXPECT_TRUE(t.doc().messages().empty());
}

TEST_F(WindowTest, SpectrumViewPaintsTheRedTuningMarker) {
    t.doc().SelectMode(core::Mode::Hf);
    t.settings().Subcarrier = 1700.0;
    showView(2);
    const QImage& drawing = window->view()->drawing();
    ASSERT_GE(drawing.height(), 280);
    EXPECT_EQ(drawing.pixelColor(100, 59), QColor(255, 0, 0));
    EXPECT_EQ(drawing.pixelColor(100, 100), QColor(0, 0, 0)) << "the cleared waterfall";
    EXPECT_EQ(drawing.pixelColor(100, 300), QColor(255, 255, 255));
}

TEST_F(WindowTest, MessageBoxesShowTextAsItIs) {
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    onNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        format = box->textFormat();
        text = box->text();
        box->accept();
    });
    ui.messageBox("<b>NOT BOLD</b> \xB0 'quoted'", platform::BoxKind::Information);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(text, QStringLiteral("<b>NOT BOLD</b> \u00B0 'quoted'"));
}

}  // namespace
}  // namespace selvane::gui
