#pragma once
// The program's automation service on the desktop session bus: the name
// org.selvane.Selvane, the object /org/selvane/Selvane and the interface
// org.selvane.Selvane1 with
//
//   GetTotalReports() -> i             how many DSC position reports there are
//   GetReportData(i index, i field) -> v
//       field 0 MMSI (i), 1 time "yy-mm-dd hh:mm:ss" UTC (s), 2 latitude (d),
//       3 longitude (d), 4 distress (b), 5 the other station's MMSI (i)
//
// An index outside the reports, or a free record, answers the error
// org.selvane.Selvane1.Error.NoReport (the bus has no empty value); an
// unknown field org.freedesktop.DBus.Error.InvalidArgs.
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include "platform/automation.h"

namespace selvane::gui {

inline constexpr const char* kBusName = "org.selvane.Selvane";
inline constexpr const char* kObjectPath = "/org/selvane/Selvane";
inline constexpr const char* kInterface = "org.selvane.Selvane1";
inline constexpr const char* kNoReportError = "org.selvane.Selvane1.Error.NoReport";

class DbusAutomation final : public QObject,
                             public platform::AutomationService,
                             protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.selvane.Selvane1")
  public:
    explicit DbusAutomation(platform::AutomationSource source, QObject* parent = nullptr);
    ~DbusAutomation() override;

    // Registers the object and asks for the name on the session bus; on
    // failure `why` says what went wrong and nothing is offered.
    bool offer(QString* why);
    bool offered() const { return offered_; }
    // For a program without a Qt event loop: serves what has arrived.
    void poll() override;

  public slots:
    int GetTotalReports();
    QDBusVariant GetReportData(int index, int field);

  private:
    platform::AutomationSource source_;
    bool offered_ = false;
};

}  // namespace selvane::gui
