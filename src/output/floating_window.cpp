#include "output/floating_window.h"

namespace selvane::output {

platform::WindowFrame FloatingWindow::creationFrame(platform::ScreenSize screen, int width,
                                                    int height) {
    return {(screen.width - width) / 2 + kShift, (screen.height - height) / 2 + kShift, width,
            height + kCaptionHeight};
}

void FloatingWindow::toggle() {
    if (windows_.floatingOpen()) {
        storePlace();
        windows_.closeFloating();
        settings_.Floating = 0;
        return;
    }
    open(creationFrame(windows_.screen(), kWidth, kToggleHeight));
    settings_.Floating = 1;
}

void FloatingWindow::restore() {
    if (settings_.Floating == 0 || windows_.floatingOpen()) return;
    platform::WindowFrame frame = creationFrame(windows_.screen(), kWidth, kRestoreHeight);
    const auto& [left, top, right, bottom] = settings_.FloatPlace;
    const platform::ScreenSize screen = windows_.screen();
    // A place on a screen that is no longer there would hide the window.
    const bool sized = right > left && bottom > top;
    const bool onScreen = left < screen.width && top < screen.height && right > 0 && bottom > 0;
    if (sized && onScreen) frame = {left, top, right - left, bottom - top};
    open(frame);
}

void FloatingWindow::closeForConfigurationLoad() {
    if (windows_.floatingOpen()) windows_.closeFloating();
    settings_.Floating = 0;
}

void FloatingWindow::storePlace() {
    if (!windows_.floatingOpen()) return;
    const platform::WindowFrame r = windows_.floatingFrame();
    settings_.FloatPlace = {r.x, r.y, r.x + r.width, r.y + r.height};
}

void FloatingWindow::show(const std::string& latest, const std::string& previous) {
    latest_ = latest;
    previous_ = previous;
    if (windows_.floatingOpen()) windows_.setFloatingLines(latest_, previous_);
}

void FloatingWindow::open(const platform::WindowFrame& frame) {
    windows_.openFloating(frame);
    windows_.setFloatingLines(latest_, previous_);
}

}  // namespace selvane::output
