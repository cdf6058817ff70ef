#pragma once
// What the program without a window takes from the desktop libraries when
// they are built in: the automation service on the session bus, served from
// the headless program's own loop, and off-screen pictures for the chart
// image (both under a Qt application on the offscreen platform, which needs
// no display).
#include "app/headless.h"

namespace selvane::gui {

app::HeadlessServices headlessServices();

}  // namespace selvane::gui
