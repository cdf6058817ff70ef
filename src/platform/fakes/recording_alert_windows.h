#pragma once
#include <string>
#include <vector>

#include "platform/alert_windows.h"

namespace selvane::platform {

// Keeps what the windows would show, for exact comparison.
class RecordingAlertWindows final : public AlertWindows {
  public:
    void showDistress(const std::string& message) override {
        if (!distress) ++distressCreated;
        distress = true;
        distressText = message;
    }
    bool distressOpen() const override { return distress; }
    // The user presses "Cancel".
    void cancelDistress() { distress = false; }

    void openFloating(const WindowFrame& frame) override {
        floating = true;
        frame_ = frame;
        openedFrames.push_back(frame);
    }
    void closeFloating() override { floating = false; }
    bool floatingOpen() const override { return floating; }
    WindowFrame floatingFrame() const override { return frame_; }
    void setFloatingLines(const std::string& latest, const std::string& previous) override {
        floatingLines = {latest, previous};
        ++floatingPaints;
    }
    // The user drags the window.
    void moveFloating(const WindowFrame& frame) { frame_ = frame; }

    void showPopUp(const PopUp& p) override {
        popUp = p;
        popUpOpen = true;
    }
    void closePopUp() override { popUpOpen = false; }

    ScreenSize screen() const override { return screenSize; }

    bool distress = false;
    int distressCreated = 0;
    std::string distressText;
    bool floating = false;
    std::vector<WindowFrame> openedFrames;
    std::vector<std::string> floatingLines;
    int floatingPaints = 0;
    PopUp popUp;
    bool popUpOpen = false;
    ScreenSize screenSize{1920, 1080};

  private:
    WindowFrame frame_;
};

}  // namespace selvane::platform
