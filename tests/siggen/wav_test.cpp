#include "siggen/wav.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace sg = selvane::siggen;

namespace {
std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::filesystem::path tempFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("siggen_") + std::to_string(::getpid()) + "_" + name);
}
}  // namespace

TEST(WavHeader, EightBitRecordingLayoutByteExact) {
    // 30000 data bytes: RIFF size 30038 = 0x7556, data size 0x7530.
    const std::vector<std::uint8_t> want = {'R',  'I',  'F', 'F', 0x56, 0x75, 0,   0,
                                            'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
                                            18,   0,    0,   0,   1,    0,    1,   0,  // PCM, mono
                                            0x80, 0xBB, 0,   0,  // 48000 samples per second
                                            0x80, 0xBB, 0,   0,  // 48000 bytes per second
                                            1,    0,    8,   0,  // block align 1, 8 bits
                                            0,    0,             // extra size 0
                                            'd',  'a',  't', 'a', 0x30, 0x75, 0,   0};
    const auto h = sg::wavHeader(sg::WavFormat::Unsigned8, 30000);
    ASSERT_EQ(h.size(), 46u);
    EXPECT_EQ(h, want);
}

TEST(WavHeader, SixteenBitPlainPcmByteExact) {
    const std::vector<std::uint8_t> want = {'R', 'I',  'F',  'F', 36 + 8, 0,   0,    0,    'W',
                                            'A', 'V',  'E',  'f', 'm',    't', ' ',  16,   0,
                                            0,   0,    1,    0,   1,      0,   0x80, 0xBB, 0,
                                            0,   0x00, 0x77, 1,   0,  // 96000 bytes per second
                                            2,   0,    16,   0,   'd',    'a', 't',  'a',  8,
                                            0,   0,    0};
    EXPECT_EQ(sg::wavHeader(sg::WavFormat::Signed16, 8), want);
}

TEST(WavWriter, SamplesAreConvertedClippedAndSizesPatched) {
    const auto p8 = tempFile("w8.wav");
    const auto p16 = tempFile("w16.wav");
    const std::vector<float> s = {-1.0f, 0.0f, 1.0f, 2.0f, -3.0f, 0.5f};
    {
        sg::WavWriter w(p8.string(), sg::WavFormat::Unsigned8);
        ASSERT_TRUE(w.ok());
        w.write(s.data(), 2);  // two chunks: the header must cover both
        w.write(s.data() + 2, 4);
        ASSERT_TRUE(w.close());
    }
    ASSERT_TRUE(sg::writeWav(p16.string(), sg::WavFormat::Signed16, s));

    const auto b8 = readFile(p8);
    ASSERT_EQ(b8.size(), 46u + 6u);
    EXPECT_EQ(std::vector<std::uint8_t>(b8.begin(), b8.begin() + 46),
              sg::wavHeader(sg::WavFormat::Unsigned8, 6));
    EXPECT_EQ(std::vector<std::uint8_t>(b8.begin() + 46, b8.end()),
              (std::vector<std::uint8_t>{1, 128, 255, 255, 0, 192}));

    const auto b16 = readFile(p16);
    ASSERT_EQ(b16.size(), 44u + 12u);
    EXPECT_EQ(std::vector<std::uint8_t>(b16.begin(), b16.begin() + 44),
              sg::wavHeader(sg::WavFormat::Signed16, 12));
    auto sampleAt = [&](std::size_t i) {
        return static_cast<std::int16_t>(b16[44 + 2 * i] | (b16[45 + 2 * i] << 8));
    };
    EXPECT_EQ(sampleAt(0), -32767);
    EXPECT_EQ(sampleAt(1), 0);
    EXPECT_EQ(sampleAt(2), 32767);
    EXPECT_EQ(sampleAt(3), 32767);
    EXPECT_EQ(sampleAt(4), -32768);
    EXPECT_EQ(sampleAt(5), 16384);

    std::filesystem::remove(p8);
    std::filesystem::remove(p16);
}

TEST(WavWriter, UnwritablePathIsReported) {
    sg::WavWriter w((std::filesystem::temp_directory_path() / "no-such-dir" / "x.wav").string(),
                    sg::WavFormat::Unsigned8);
    EXPECT_FALSE(w.ok());
    EXPECT_FALSE(w.close());
}
