#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/raster_surface.h"

namespace selvane::app {

// What the program without a window can be given by the platform layer
// that owns them (the desktop libraries, when they are built in).
struct HeadlessServices {
    // Offers the automation queries to other programs while the program
    // runs; nothing when they cannot be offered (the reason is on stderr).
    std::function<std::unique_ptr<platform::AutomationService>(platform::AutomationSource)>
        automation;
    // Off-screen rasters with text, for pictures of the chart
    // (--chart-image); none when the program cannot draw them.
    platform::RasterSurfaceFactory rasterSurfaces;
};

// Runs the program without any window; answers the exit status.
int runHeadless(const std::vector<std::string>& args, const HeadlessServices& services = {});

}  // namespace selvane::app
