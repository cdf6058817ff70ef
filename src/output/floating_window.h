#pragma once
// The floating window: a small topmost window that shows the two latest DSC
// and DGPS lines, the newest on top, over whatever else is on the screen.
// This is its logic (placement, the toggle, the lines, its place in the
// settings); the window itself is the platform's.
#include <string>

#include "core/settings.h"
#include "platform/alert_windows.h"

namespace selvane::output {

class FloatingWindow {
  public:
    static constexpr const char* kCaption = "Selvane from Ardwyn - latest messages";
    // The client area is made as high as two lines of this text.
    static constexpr const char* kMeasureText = "The quick Brown Fox";
    static constexpr int kWidth = 750;
    static constexpr int kToggleHeight = 50;   // opened by the command
    static constexpr int kRestoreHeight = 35;  // reopened at start-up
    static constexpr int kCaptionHeight = 24;
    static constexpr int kShift = 50;        // right and down from the centre
    static constexpr int kSecondLineY = 15;  // the previous line's top

    FloatingWindow(core::Settings& settings, platform::AlertWindows& windows)
        : settings_(settings), windows_(windows) {}

    // The outer rectangle of a new window of the client size: centred on the
    // screen, then shifted, the caption added to its height.
    static platform::WindowFrame creationFrame(platform::ScreenSize screen, int width, int height);
    // The client height the window keeps: two lines of its text.
    static int clientHeight(int textHeight) { return 2 * textHeight; }

    // The "Floating window" command: closes an open window (Floating 0) or
    // opens one (Floating 1).
    void toggle();
    // Start-up and after a configuration was loaded: with Floating 1 the
    // window opens at FloatPlace (when that lies on the screen).
    void restore();
    // Before a configuration is loaded: the window closes, Floating 0.
    void closeForConfigurationLoad();
    // Before the settings are saved: FloatPlace follows the open window.
    void storePlace();

    // The committed lines; the window repaints at once.
    void show(const std::string& latest, const std::string& previous);
    const std::string& latest() const { return latest_; }
    const std::string& previous() const { return previous_; }

  private:
    void open(const platform::WindowFrame& frame);

    core::Settings& settings_;
    platform::AlertWindows& windows_;
    std::string latest_;
    std::string previous_;
};

}  // namespace selvane::output
