#pragma once
// What a distress alarm and a content alert do: a sound, the distress window
// and a snapshot request (alarm only), and the user's command with the
// message handed over in a file.
//
// The message file is replaced whole (written beside it, then renamed), so a
// command still reading the previous one never sees a half-written file. The
// command is started with a fixed argument list (its own name only) in the
// data directory: the text of a message, whatever was on the air, never
// reaches a command line or a shell.
#include <string>

#include "core/settings.h"
#include "platform/alert_windows.h"
#include "platform/paths.h"
#include "platform/program_launcher.h"
#include "platform/ui.h"

namespace selvane::output {

struct AlertDevices {
    platform::SoundPlayer& sound;
    platform::ProgramLauncher& launcher;
    platform::AlertWindows& windows;
};

class AlertActions {
  public:
    static constexpr const char* kAlarmSound = "alarm.wav";
    static constexpr const char* kAlertSound = "alert.wav";
    static constexpr const char* kAlarmFile = "alarmmessage.txt";
    static constexpr const char* kAlertFile = "alertmessage.txt";

    AlertActions(const core::Settings& settings, const platform::ProgramPaths& paths,
                 AlertDevices devices)
        : settings_(settings), paths_(paths), devices_(devices) {}

    // A distress call: sound, snapshot of the message or chart view,
    // distress window, then the alarm command when it is enabled.
    void raiseAlarm(const std::string& message);
    // One matching alert string: sound, then the alert command.
    void raiseAlert(const std::string& message);

    // Set by an alarm while the message or chart view is shown; the view
    // takes it at its next paint and saves its picture.
    bool takeSnapshotRequest();

    // The message for which the command last failed to start; the same
    // message does not try the command again.
    const std::string& lastAlarmText() const { return lastAlarmText_; }
    const std::string& lastAlertText() const { return lastAlertText_; }

  private:
    void play(const char* sound);
    void runCommand(bool enabled, const std::string& command, const char* file,
                    const std::string& message, std::string& lastFailed);

    const core::Settings& settings_;
    const platform::ProgramPaths& paths_;
    AlertDevices devices_;
    std::string lastAlarmText_;
    std::string lastAlertText_;
    bool snapshotRequest_ = false;
};

}  // namespace selvane::output
