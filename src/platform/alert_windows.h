#pragma once
// The small windows of the alerts and of the views: the distress window, the
// floating window of the latest messages and the information pop-up. The
// desktop shows them as widgets; without a window the distress message is
// written out; tests record. All texts are program text (Windows-1252).
#include <string>
#include <vector>

namespace selvane::platform {

// A window's outer rectangle, caption included, in screen pixels.
struct WindowFrame {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// A pop-up of text lines (at most kMaxLines are shown) with a caption and a
// close box. A client size of 0 fits the window to its lines.
struct PopUp {
    static constexpr std::size_t kMaxLines = 50;
    std::string title;
    std::vector<std::string> lines;
    int width = 0;
    int height = 0;
};

class AlertWindows {
  public:
    virtual ~AlertWindows() = default;

    // The modeless "Distress message received" window: created when it does
    // not exist; in both cases it shows the message. Its "Cancel" button
    // destroys it.
    virtual void showDistress(const std::string& message) = 0;
    virtual bool distressOpen() const = 0;

    // The floating window: a topmost window with a caption and no system
    // menu whose outer rectangle (caption included) is `frame`.
    virtual void openFloating(const WindowFrame& frame) = 0;
    virtual void closeFloating() = 0;
    virtual bool floatingOpen() const = 0;
    // Its outer rectangle now (the user may have moved it).
    virtual WindowFrame floatingFrame() const = 0;
    // New texts, shown at once: the latest message on top.
    virtual void setFloatingLines(const std::string& latest, const std::string& previous) = 0;

    // Replaces a pop-up that is still open.
    virtual void showPopUp(const PopUp& popUp) = 0;
    virtual void closePopUp() = 0;

    virtual ScreenSize screen() const = 0;
};

}  // namespace selvane::platform
