#pragma once
// What the fuzz targets share: typed values taken off the fuzzer's bytes, a
// scratch folder of the process's own, and a check that stops the run (a
// finding) when a promise of the code under test is broken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/decoder_outputs.h"

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace selvane::fuzz {

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t remaining() const { return size_ - pos_; }
    bool empty() const { return pos_ == size_; }

    // 0 once the bytes are used up.
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // An integer of `bytes` bytes, little-endian.
    std::uint32_t bits(int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint32_t{byte()} << (8 * i);
        return v;
    }
    // Eight raw bytes as a double: NaN, infinities and subnormals included.
    double rawDouble() {
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i) u |= std::uint64_t{byte()} << (8 * i);
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    // Up to `max` bytes as text, ending early at a NUL byte (taken).
    std::string text(std::size_t max) {
        std::string s;
        while (pos_ < size_ && s.size() < max) {
            const char c = static_cast<char>(data_[pos_++]);
            if (c == '\0') break;
            s.push_back(c);
        }
        return s;
    }
    // The next n bytes, or fewer at the end.
    std::string chunk(std::size_t n) {
        n = std::min(n, size_ - pos_);
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        return s;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Outputs that insist on one line per call: a line end inside a line would
// split it in the logs and datagrams.
struct OneLineOutputs final : core::DecoderOutputs {
    static void check(const std::string& line) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    }
    void appendDecodedLog(const std::string& line) override { check(line); ++lines; }
    void formalOutput(const std::string& line) override { check(line); ++lines; }
    void floatingWindowLine(const std::string& line) override { check(line); }
    long lines = 0;
};

// "<TMPDIR>/selvane-fuzz-<pid>/", made on first use and removed at exit.
const std::string& scratchFolder();

// Writes the bytes to the file, replacing it.
void writeFile(const std::string& path, const void* data, std::size_t size);
inline void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, text.data(), text.size());
}

// A strict reader of JSON (RFC 8259): true when `text` is exactly one value,
// on one line (no line end anywhere), its strings valid UTF-8 without raw
// control characters and their escapes whole (no lone surrogate). The
// members of a top-level object whose values are strings go to `strings`,
// decoded to UTF-8.
bool strictJson(std::string_view text, std::map<std::string, std::string>* strings = nullptr);

// The text split at each byte `separator` (the separators dropped).
std::vector<std::string> split(const std::string& text, char separator);

}  // namespace selvane::fuzz
