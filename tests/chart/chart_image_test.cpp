// Chart images: BMP layouts read pixel for pixel, every damaged header
// refused with a reason, JPEG written and read back, the images charts
// cannot use, a full disk, and random damage that must never crash.
#include "chart/chart_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <random>

#include "chart_files.h"

namespace selvane::chart {
namespace {

using test::makeBmp;
using test::put16;
using test::put32;

// Reads the whole file as raw bytes, so that a saved JPEG can be rewritten or used as a fuzz seed.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the path of a fixture in the chart folder under the directory named by the
// SELVANE_TEST_DATA_DIR macro.
std::string dataFile(const std::string& name) {
    return std::string(SELVANE_TEST_DATA_DIR) + "/chart/" + name;
}

// A picture with structure to survive compression: colour bands.
platform::Image bands(int width, int height) {
    // Left half red, right half blue. For a width of 64 the edge falls at x = 32, so pixels well
    // inside either band survive JPEG compression within a small tolerance.
    platform::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           x < width / 2 ? platform::Rgb{200, 30, 30} : platform::Rgb{20, 40, 220});
    return image;
}

// A picture that compresses badly: many bytes of scan data.
platform::Image noise(int width, int height) {
    // Every RGB byte comes from a generator seeded with 1, so the noise is the same on each run.
    // It compresses poorly, which gives a JPEG large enough to truncate by half or to pass the 4
    // KiB file limit.
    platform::Image image(width, height);
    std::mt19937 rng(1);
    for (auto& v : image.rgb) v = static_cast<std::uint8_t>(rng());
    return image;
}

bool near(platform::Rgb a, platform::Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// All three depths are read in both row orders. A width of 13 pads each row: 39 bytes of 24-bit
// pixels take a 40-byte stride, and 13 bytes of 8-bit pixels take 16, so the decoder must step by
// the stride.
TEST(ChartImage, BmpLayoutsReadPixelForPixel) {
    for (int bpp : {8, 24, 32}) {
        for (bool topDown : {false, true}) {
            const ImageResult r = decodeBmp(makeBmp(13, 5, bpp, topDown));
            ASSERT_TRUE(r.ok()) << bpp << ": " << r.error;
            ASSERT_EQ(r.image.width, 13);
            ASSERT_EQ(r.image.height, 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 13; ++x)
                    ASSERT_EQ(r.image.pixel(x, y), test::bmpColour(x, y, bpp))
                        << bpp << " bits, top-down " << topDown << " at " << x << "," << y;
        }
    }
}

// Each case damages one header field of a fresh 16 x 4, 8-bit BMP and expects the error to contain
// its reason and the image to stay empty.
TEST(ChartImage, DamagedBmpHeadersAreRefusedWithAReason) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* reason;
    } cases[] = {
        {"offset past the end", [](auto& b) { put32(b, 10, 1u << 30); }, "pixel data offset"},
        {"offset inside the header", [](auto& b) { put32(b, 10, 20); }, "pixel data offset"},
        {"truncated pixels",
         [](auto& b) {
             // Drops the last pixel byte and zeroes the stored file size, so the shortfall shows
             // only in the pixel data.
             b.pop_back();
             put32(b, 2, 0);
         },
         "truncated"},
        {"file size larger", [](auto& b) { put32(b, 2, static_cast<std::uint32_t>(b.size() + 9)); },
         "truncated"},
        {"header size", [](auto& b) { put32(b, 14, 41); }, "unknown size"},
        {"planes", [](auto& b) { put16(b, 26, 2); }, "planes"},
        {"bits", [](auto& b) { put16(b, 28, 7); }, "bits per pixel"},
        {"run-length", [](auto& b) { put32(b, 30, 1); }, "run-length"},
        {"compression", [](auto& b) { put32(b, 30, 4); }, "compression 4"},
        {"zero width", [](auto& b) { put32(b, 18, 0); }, "size of 0 x"},
        {"three wide", [](auto& b) { put32(b, 18, 3); }, "only 3 pixels wide"},
        {"huge",
         [](auto& b) {
             // 2^20 by 2^20 is 2^40 pixels; the reason only has to contain "more than".
             put32(b, 18, 1u << 20);
             put32(b, 22, 1u << 20);
         },
         "more than"},
        {"colours used", [](auto& b) { put32(b, 46, 257); }, "257 colours"},
        {"signature", [](auto& b) { b[1] = 'X'; }, "not a BMP"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = makeBmp(16, 4, 8);
        c.damage(b);
        const ImageResult r = decodeBmp(b);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
        EXPECT_TRUE(r.image.empty()) << c.what;
    }
}

TEST(ChartImage, JpegWrittenAndReadBackKeepsSizeAndColours) {
    test::TempDir dir("jpeg");
    const std::string path = dir / "snapshot.jpg";
    // An empty string means success, and afterwards no file with a .part suffix may remain beside
    // the output.
    ASSERT_EQ(writeJpeg(path, bands(64, 24)), "");
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    const ImageResult r = readChartImage(path);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.image.width, 64);
    EXPECT_EQ(r.image.height, 24);
    // (8, 12) and (56, 12) sit mid-band, well away from the colour edge.
    EXPECT_TRUE(near(r.image.pixel(8, 12), {200, 30, 30}, 12));
    EXPECT_TRUE(near(r.image.pixel(56, 12), {20, 40, 220}, 12));

    // Rows are cut to a multiple of four pixels; grey is spread to RGB.
    ASSERT_EQ(writeJpeg(path, bands(1001, 8)), "");
    // A width of 1001 pixels comes back as 1000, the largest multiple of four not above it.
    EXPECT_EQ(readChartImage(path).image.width, 1000);
    const ImageResult grey = readChartImage(dataFile("grey.jpg"));
    ASSERT_TRUE(grey.ok()) << grey.error;
    const platform::Rgb top = grey.image.pixel(5, 0), bottom = grey.image.pixel(5, 5);
    EXPECT_TRUE(top.r == top.g && top.g == top.b && top.r > 200 && bottom.r < 60);
}

TEST(ChartImage, ImagesChartsCannotUseAreRefusedWithAReason) {
    test::TempDir dir("refused");
    const std::string good = dir / "good.jpg";
    ASSERT_EQ(writeJpeg(good, noise(256, 256)), "");
    std::vector<std::uint8_t> bytes = fileBytes(good), precision = bytes;
    bytes.resize(bytes.size() / 2);
    // Each 0xFF 0xC0 marker starts a baseline frame header. After the two marker bytes and two
    // length bytes, byte four is the sample precision, set to 12 here; the loop bound keeps i + 4
    // inside the buffer.
    for (std::size_t i = 0; i + 4 < precision.size(); ++i)
        if (precision[i] == 0xFF && precision[i + 1] == 0xC0)
            precision[i + 4] = 12;  // frame header
    ASSERT_EQ(writeJpeg(dir / "narrow.jpg", bands(3, 10)), "");
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.write("truncated.jpg", bytes), "truncated"},
        {dataFile("cmyk.jpg"), "CMYK"},
        {dir / "narrow.jpg", "only 3 pixels wide"},
        {dir.write("text.jpg", std::string("not an image at all")), "neither a BMP nor a JPEG"},
        {dir.write("header.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)), "truncated"},
        {dir.write("precision.jpg", precision), "damaged (Unsupported JPEG data precision 12)"},
        {dir / "missing.jpg", "cannot be opened"},
    };
    for (const Case& c : cases) {
        const ImageResult r = readChartImage(c.path);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.path << ": " << r.error;
    }
}

TEST(ChartImage, AFullDiskIsAnAnswerNotTheEnd) {
    test::TempDir dir("full");
    const std::string path = dir / "big.jpg";
    // A child whose files may not grow past 4 KiB stands in for a full disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails instead of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = writeJpeg(path, noise(400, 400));
        // The child exits with 0 only if writeJpeg reported an error and removed its .part file; 2
        // means it claimed success, and 3 means the partial file stayed. _exit leaves at once, so
        // the child runs no further tests and its copy of dir does not delete the folder.
        _exit(error.empty() ? 2 : std::filesystem::exists(path + ".part") ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal fails here rather than being read as an exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: reported success, 3: left the partial file";
    EXPECT_FALSE(std::filesystem::exists(path));
    // A folder that does not exist must also give a non-empty error.
    EXPECT_NE(writeJpeg(dir / "no/such/folder.jpg", bands(8, 8)), "");
}

TEST(ChartImage, RandomDamageNeverCrashesTheReaders) {
    test::TempDir dir("fuzz");
    ASSERT_EQ(writeJpeg(dir / "seed.jpg", bands(48, 16)), "");
    const std::vector<std::vector<std::uint8_t>> seeds = {
        makeBmp(9, 4, 8), makeBmp(9, 4, 24, true), makeBmp(9, 4, 32), fileBytes(dir / "seed.jpg")};
    std::mt19937 rng(77);
    int decoded = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> b = seeds[static_cast<std::size_t>(i) % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // at is below the size, so resize(at + 2) keeps at least two bytes and at times grows
            // the vector by one zero. The vector never empties, so b.size() and b[0] stay usable.
            const std::size_t at = rng() % b.size();
            if (rng() % 4 == 0)
                b.resize(at + 2);
            else
                b[at] = static_cast<std::uint8_t>(rng());
        }
        // The first byte picks the decoder, so a JPEG whose first byte is damaged into 'B' goes to
        // decodeBmp; both decoders must fail cleanly.
        const ImageResult r = b[0] == 'B' ? decodeBmp(b) : decodeJpeg(b);
        if (r.ok()) {
            ++decoded;
            // A successful decode holds exactly three bytes per pixel.
            EXPECT_EQ(r.image.rgb.size(),
                      static_cast<std::size_t>(r.image.width) * r.image.height * 3);
        } else {
            EXPECT_TRUE(r.image.empty());
        }
    }
    // Makes sure the decoders do not pass only by refusing everything.
    EXPECT_GT(decoded, 0) << "some damage leaves a readable image";
}

}  // namespace
}  // namespace selvane::chart
