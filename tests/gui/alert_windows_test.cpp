// The alert windows as widgets, on Qt's offscreen platform: the floating
// window's flags, caption, lines and height, one distress window showing
// plain text, and the pop-up's lines and ground.
#include "gui/alert_windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>

#include "core/settings.h"
#include "gui/distress_window.h"
#include "gui/floating_window.h"
#include "gui/popup_window.h"
#include "output/floating_window.h"

namespace selvane::gui {
namespace {

// Whether a row band of the widget's picture holds dark (text) pixels.
bool inkBetween(const QImage& image, int top, int bottom) {
    for (int y = top; y < bottom && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

TEST(AlertWindowsQt, FloatingWindowStaysOnTopWithItsCaptionAndTwoLines) {
    QtAlertWindows windows;
    core::Settings settings;
    output::FloatingWindow floating(settings, windows);
    floating.toggle();
    ASSERT_TRUE(windows.floatingOpen());
    CFloater* f = windows.floater();
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(f->windowFlags() & Qt::WindowCloseButtonHint) << "no system menu";
    EXPECT_FALSE(f->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(f->windowTitle(), QString::fromLatin1(output::FloatingWindow::kCaption));
    EXPECT_EQ(f->width(), 750);

    floating.show("DISTRESS N50\xB0 30'", "");
    EXPECT_EQ(f->latestLine(), QString::fromUtf8("DISTRESS N50\u00B0 30'"));
    const QImage onlyLatest = f->grab().toImage();
    EXPECT_EQ(f->height(), f->wantedClientHeight()) << "two lines high after a paint";
    EXPECT_TRUE(inkBetween(onlyLatest, 0, output::FloatingWindow::kSecondLineY));
    EXPECT_FALSE(inkBetween(onlyLatest, output::FloatingWindow::kSecondLineY, f->height()));
    floating.show("second", "DISTRESS N50\xB0 30'");
    const QImage both = f->grab().toImage();
    EXPECT_TRUE(inkBetween(both, output::FloatingWindow::kSecondLineY, f->height()));

    EXPECT_FALSE(f->close()) << "only the command closes it";
    floating.toggle();
    EXPECT_FALSE(windows.floatingOpen());
    EXPECT_EQ(settings.Floating, 0);
}

TEST(AlertWindowsQt, OneDistressWindowShowsTheLatestMessageAsPlainText) {
    QtAlertWindows windows;
    windows.showDistress("DISTRESS <b>first</b>");
    CDistressDlg* first = windows.distressWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Distress message received"));
    EXPECT_FALSE(first->isModal());
    windows.showDistress("DISTRESS <b>second</b> N50\xB0");
    EXPECT_EQ(windows.distressWindow(), first) << "reused";
    EXPECT_EQ(first->message(), QString::fromUtf8("DISTRESS <b>second</b> N50\u00B0"));
    EXPECT_EQ(first->findChild<QLabel*>()->textFormat(), Qt::PlainText);

    first->reject();  // "Cancel"
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(windows.distressOpen());
    windows.showDistress("DISTRESS third");
    EXPECT_TRUE(windows.distressOpen());
}

TEST(AlertWindowsQt, PopUpShowsAtMostFiftyLinesOnItsGround) {
    QtAlertWindows windows;
    platform::PopUp content;
    content.title = "EA12";
    for (int i = 0; i < 60; ++i) content.lines.push_back("line " + std::to_string(i));
    windows.showPopUp(content);
    CPopUp* p = windows.popUp();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->windowTitle(), QStringLiteral("EA12"));
    EXPECT_EQ(p->lines().size(), 50);
    EXPECT_EQ(p->lines().back(), QStringLiteral("line 49"));
    EXPECT_TRUE(p->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(p->size(), p->fittedSize());
    const QImage image = p->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(245, 245, 255));

    content.width = 300;
    content.height = 120;
    windows.showPopUp(content);  // replaces the open one
    EXPECT_EQ(windows.popUp()->size(), QSize(300, 120));
}

}  // namespace
}  // namespace selvane::gui
