#pragma once
// An off-screen raster to draw on through a canvas and read back as pixels:
// how the program without a window makes pictures of its views. The
// program with the window's libraries supplies one; a build without them
// has none.
#include <functional>
#include <memory>

#include "platform/canvas.h"

namespace selvane::platform {

class RasterSurface {
  public:
    virtual ~RasterSurface() = default;
    virtual Canvas& canvas() = 0;
    // What has been drawn so far.
    virtual Image pixels() = 0;
};

// Makes a surface of width x height pixels, white; nullptr when it cannot.
using RasterSurfaceFactory = std::function<std::unique_ptr<RasterSurface>(int width, int height)>;

}  // namespace selvane::platform
