#include "output/alerts.h"

#include "platform/files.h"

namespace selvane::output {

void AlertActions::raiseAlarm(const std::string& message) {
    play(kAlarmSound);
    if (settings_.ViewState == 1 || settings_.ViewState == 3) snapshotRequest_ = true;
    devices_.windows.showDistress(message);
    runCommand(settings_.AlarmShellEnabled != 0, settings_.AlarmShellString, kAlarmFile, message,
               lastAlarmText_);
}

void AlertActions::raiseAlert(const std::string& message) {
    play(kAlertSound);
    runCommand(settings_.AlertShellEnabled != 0, settings_.AlertShellString, kAlertFile, message,
               lastAlertText_);
}

bool AlertActions::takeSnapshotRequest() {
    const bool requested = snapshotRequest_;
    snapshotRequest_ = false;
    return requested;
}

// A missing sound file is silent: no player is started for it.
void AlertActions::play(const char* sound) {
    const std::string path = platform::findDataFile(paths_, sound);
    if (!path.empty()) devices_.sound.playAsync(path);
}

void AlertActions::runCommand(bool enabled, const std::string& command, const char* file,
                              const std::string& message, std::string& lastFailed) {
    if (!enabled || message == lastFailed) return;
    // A file that cannot be written is no reason to keep the command from
    // running (it may not even read it).
    platform::replaceFile(paths_.dataDir + file, message + "\n");
    if (devices_.launcher.launch({command}, paths_.dataDir))
        lastFailed.clear();
    else
        lastFailed = message;
}

}  // namespace selvane::output
