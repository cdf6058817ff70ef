#pragma once
// Chart images in and snapshots out: a BMP reader of our own that checks
// every header field against the file, and JPEG through libjpeg with an
// error handler that returns to the caller (a damaged file or a full disk
// is a message, never the end of the program).
#include <cstdint>
#include <span>
#include <string>

#include "platform/canvas.h"

namespace selvane::chart {

// The largest image read (64 Mi pixels, 192 MiB as RGB).
inline constexpr std::uint64_t kMaxImagePixels = 64ull << 20;
// Narrower images are refused (JPEG rows are cut to a multiple of 4 pixels).
inline constexpr int kMinImageWidth = 4;

struct ImageResult {
    platform::Image image;
    std::string error;  // empty on success; a sentence fragment otherwise
    bool ok() const { return error.empty(); }
};

// Uncompressed BMP: 1, 4, 8, 16, 24 and 32 bits, bottom-up or top-down,
// colour tables and bit-field masks.
ImageResult decodeBmp(std::span<const std::uint8_t> file);
// Baseline or progressive JPEG, grey or colour; CMYK is refused; rows are
// cut to a multiple of 4 pixels wide.
ImageResult decodeJpeg(std::span<const std::uint8_t> file);

// Reads the file and decodes it by its first bytes ("BM", or the JPEG start
// marker); the file name decides nothing.
ImageResult readChartImage(const std::string& path);

// Writes the image as a JPEG file (default quality), through a temporary
// file renamed into place; an empty string on success, else why not.
std::string writeJpeg(const std::string& path, const platform::Image& image);

}  // namespace selvane::chart
