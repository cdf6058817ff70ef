#pragma once
// Files the chart tests make: BMP images of any layout, calibration text of
// a plate carrée chart (pixels linear in latitude and longitude, so that the
// affine fit is exact), and a temporary folder to put them in.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace selvane::chart::test {

inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

// A BMP with a 40-byte header: 24 bits (the pixel's colour), 8 bits (a grey
// ramp palette, index x + y) or 32 bits with bit-field masks (colour 0xRRGGBB).
inline std::vector<std::uint8_t> makeBmp(int width, int height, int bpp, bool topDown = false) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * bpp + 31) / 32 * 4;
    const std::uint32_t palette = bpp == 8 ? 256 * 4 : bpp == 32 ? 12 : 0;
    const std::uint32_t offset = 54 + palette;
    std::vector<std::uint8_t> b(offset + stride * static_cast<std::uint32_t>(height));
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, offset);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(topDown ? -height : height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<std::uint32_t>(bpp));
    put32(b, 30, bpp == 32 ? 3 : 0);
    if (bpp == 8)
        for (std::uint32_t i = 0; i < 256; ++i)
            b[54 + i * 4] = b[55 + i * 4] = b[56 + i * 4] = static_cast<std::uint8_t>(i);
    if (bpp == 32) {
        put32(b, 54, 0xFF0000);
        put32(b, 58, 0x00FF00);
        put32(b, 62, 0x0000FF);
    }
    for (int y = 0; y < height; ++y) {
        const std::size_t row =
            offset + stride * static_cast<std::uint32_t>(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const auto r = static_cast<std::uint8_t>(x * 7), g = static_cast<std::uint8_t>(y * 5),
                       bl = static_cast<std::uint8_t>(x + y);
            if (bpp == 24) {
                b[row + x * 3] = bl;
                b[row + x * 3 + 1] = g;
                b[row + x * 3 + 2] = r;
            } else if (bpp == 8) {
                b[row + x] = bl;
            } else {
                put32(b, row + x * 4, static_cast<std::uint32_t>(r) << 16 | g << 8 | bl);
            }
        }
    }
    return b;
}

// The colour makeBmp gives pixel (x, y) (8 bits: grey).
inline platform::Rgb bmpColour(int x, int y, int bpp) {
    const auto bl = static_cast<std::uint8_t>(x + y);
    if (bpp == 8) return {bl, bl, bl};
    return {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5), bl};
}

// Calibration text for a plate carrée chart: pixel (x, y) is at
// north - y * degreesPerPixel, west + x * degreesPerPixel.
inline std::string plateCarreeCalibration(double north, double west, double degreesPerPixel,
                                          const std::vector<std::pair<int, int>>& pixels) {
    std::string text = "; made by the tests\r\n";
    int n = 1;
    for (auto [x, y] : pixels) {
        const double lat = north - y * degreesPerPixel, lon = west + x * degreesPerPixel;
        const double la = lat < 0 ? -lat : lat, lo = lon < 0 ? -lon : lon;
        char line[160];
        std::snprintf(line, sizeof line, "Point%d,xy,%d,%d,in,deg,%d,%.9f,%c,%d,%.9f,%c\r\n", n++,
                      x, y, static_cast<int>(la), (la - static_cast<int>(la)) * 60,
                      lat < 0 ? 'S' : 'N', static_cast<int>(lo), (lo - static_cast<int>(lo)) * 60,
                      lon < 0 ? 'W' : 'E');
        text += line;
    }
    return text;
}

class TempDir {
  public:
    explicit TempDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("selvane-" + name + "-" + std::to_string(::getpid()) + "-" +
                std::to_string(count_++))) {
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path p = path / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        return write(name, std::string(bytes.begin(), bytes.end()));
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;

  private:
    static inline int count_ = 0;
};

}  // namespace selvane::chart::test
