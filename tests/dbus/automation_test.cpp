// The automation service on a real session bus (the test runs under
// dbus-run-session): the VHF sample is played through the assembled
// receiver, then a client on a connection of its own asks as another
// program would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <filesystem>

#include "dsc/position_list.h"
#include "gui/dbus_automation.h"
#include "test_application.h"

namespace selvane::gui {
namespace {

// Calls a method without blocking the thread that serves it.
QDBusMessage ask(QDBusConnection& client, const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QString::fromLatin1(kBusName), QString::fromLatin1(kObjectPath),
        QString::fromLatin1(kInterface), method);
    m.setArguments(args);
    QDBusPendingCall call = client.asyncCall(m);
    QDBusPendingCallWatcher watcher(call);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return call.reply();
}

QVariant value(const QDBusMessage& reply) {
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

TEST(Automation, AnotherProgramReadsTheDistressPosition) {
    app::test::TestApplication t("dbus");
    const std::filesystem::path sample = std::filesystem::path(SELVANE_SOURCE_DIR) / "samples" /
                                         "vhf-routine-and-distress.wav";
    t.doc().SelectMode(core::Mode::Vhf);
    ASSERT_TRUE(t.doc().PlaybackFile(sample.string()).opened);

    DbusAutomation service(t.app->positions().automationSource());
    QString why;
    ASSERT_TRUE(service.offer(&why)) << why.toStdString();

    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    ASSERT_TRUE(client.isConnected());
    const QDBusMessage total = ask(client, QStringLiteral("GetTotalReports"));
    ASSERT_EQ(total.type(), QDBusMessage::ReplyMessage) << total.errorMessage().toStdString();
    EXPECT_EQ(total.arguments().value(0).toInt(), 1);

    struct Field {
        int field;
        QVariant want;
    } fields[] = {{0, 235012345}, {2, 50.5}, {3, -1.25}, {4, true}};
    for (const Field& f : fields) {
        const QDBusMessage r = ask(client, QStringLiteral("GetReportData"), {0, f.field});
        ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
        EXPECT_EQ(value(r), f.want) << f.field;
    }
    const QDBusMessage time = ask(client, QStringLiteral("GetReportData"), {0, 1});
    EXPECT_TRUE(value(time).toString().startsWith(QStringLiteral("26-12-07 ")))
        << value(time).toString().toStdString();

    const QDBusMessage none = ask(client, QStringLiteral("GetReportData"), {1, 0});
    EXPECT_EQ(none.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(none.errorName(), QString::fromLatin1(kNoReportError));

    // Only one service can be offered; a second says why it is not.
    DbusAutomation second(t.app->positions().automationSource());
    why.clear();
    EXPECT_FALSE(second.offer(&why));
    EXPECT_FALSE(why.isEmpty());
}

}  // namespace
}  // namespace selvane::gui

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
