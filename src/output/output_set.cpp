#include "output/output_set.h"

namespace selvane::output {

OutputSet::OutputSet(core::Settings& settings, const platform::Clock& clock,
                     platform::UserInterface& ui, const platform::ProgramPaths& paths,
                     OutputDevices devices)
    : windows(devices.windows),
      router(settings, clock),
      alerts(settings, paths, AlertDevices{devices.sound, devices.launcher, devices.windows}),
      floating(settings, devices.windows),
      udp(settings, ui, devices.sockets),
      ftpWorker(devices.ftp),
      ftp(settings, ui, ftpWorker, queue) {
    router.setAlertActions(&alerts);
    router.setFloatingWindow(&floating);
    router.setDatagramSink([this](const std::string& line) { udp.sendDatagram(line); });
}

void OutputSet::service() {
    queue.drain();
    udp.service();
}

}  // namespace selvane::output
