#include "gui/dbus_automation.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>

namespace selvane::gui {

namespace {
constexpr int kFields = 6;
}

DbusAutomation::DbusAutomation(platform::AutomationSource source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {}

DbusAutomation::~DbusAutomation() {
    if (!offered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    bus.unregisterService(QString::fromLatin1(kBusName));
}

bool DbusAutomation::offer(QString* why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (why) *why = QStringLiteral("no session bus (%1)").arg(bus.lastError().message());
        return false;
    }
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this,
                            QDBusConnection::ExportAllSlots)) {
        if (why) *why = QStringLiteral("the object could not be registered");
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(kBusName))) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        if (why)
            *why = QStringLiteral("the name %1 is taken (%2)")
                       .arg(QString::fromLatin1(kBusName), bus.lastError().message());
        return false;
    }
    offered_ = true;
    return true;
}

void DbusAutomation::poll() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int DbusAutomation::GetTotalReports() {
    return source_.totalReports ? source_.totalReports() : 0;
}

QDBusVariant DbusAutomation::GetReportData(int index, int field) {
    if (field < 0 || field >= kFields) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("field %1 is not 0 to 5").arg(field));
        return QDBusVariant(0);
    }
    const platform::AutomationValue v =
        source_.reportData ? source_.reportData(index, field) : platform::AutomationValue{};
    if (std::holds_alternative<std::monostate>(v)) {
        sendErrorReply(QString::fromLatin1(kNoReportError),
                       QStringLiteral("there is no report %1").arg(index));
        return QDBusVariant(0);
    }
    if (const int* i = std::get_if<int>(&v)) return QDBusVariant(*i);
    if (const double* d = std::get_if<double>(&v)) return QDBusVariant(*d);
    if (const bool* b = std::get_if<bool>(&v)) return QDBusVariant(*b);
    return QDBusVariant(QString::fromStdString(std::get<std::string>(v)));
}

}  // namespace selvane::gui
