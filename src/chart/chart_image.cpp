/*
 * Reads chart images into RGB pixels and writes drawn pixels out as JPEG. readChartImage loads the
 * whole file under a size limit and picks decodeBmp or decodeJpeg by its first two bytes. Both
 * decoders check width and pixel count, and answer an image or a reason worded to follow "cannot
 * be shown: ". libjpeg runs behind a setjmp whose error handler jumps back, and decompress returns
 * a short code that decodeJpeg turns into the reason. writeJpeg compresses into a ".part" file and
 * renames it over the target only after every step succeeded.
 */
#include "chart/chart_image.h"

// clang-format off
#include <cstdio>    // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <vector>

namespace selvane::chart {

namespace {

// Files larger than this are not read at all.
constexpr std::uint64_t kMaxFileBytes = 1ull << 30;

// The image stays default-constructed; only the reason is set.
ImageResult failure(std::string why) {
    ImageResult r;
    r.error = std::move(why);
    return r;
}

// kMaxImagePixels >> 20 states the limit in whole units of 1,048,576 pixels.
std::string tooLarge(std::uint64_t w, std::uint64_t h) {
    return "it is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, more than the " +
           std::to_string(kMaxImagePixels >> 20) + " Mi pixels a chart may have";
}

std::string tooNarrow(std::uint64_t w) {
    return "it is only " + std::to_string(w) + " pixel" + (w == 1 ? "" : "s") +
           " wide; a chart needs at least " + std::to_string(kMinImageWidth);
}

// ---------------------------------------------------------------- BMP ---
//
// File header (14 bytes)          Information header (12, 40, 52, 56, 108 or 124 bytes)
//  0  "BM"                          14 header size
//  2  file size         (u32)      18 width (i32; u16 in the 12-byte form)
//  6  reserved          (2 x u16)  22 height (i32, negative = top-down; u16 in the 12-byte form)
// 10  offset of pixels  (u32)      26 planes = 1, 28 bits per pixel, 30 compression,
//                                  34 image size, 46 colours used; bit-field masks at 54
// Then the colour table (4 bytes an entry, 3 in the 12-byte form) and, at the
// offset, the rows, each padded to 4 bytes.

class Bytes {
  public:
    explicit Bytes(std::span<const std::uint8_t> d) : d_(d) {}
    // Little-endian reads with no bounds check; decodeBmp checks the file's length before the
    // reads.
    std::uint32_t u16(std::size_t at) const {
        return static_cast<std::uint32_t>(d_[at] | d_[at + 1] << 8);
    }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(d_[at]) | static_cast<std::uint32_t>(d_[at + 1]) << 8 |
               static_cast<std::uint32_t>(d_[at + 2]) << 16 |
               static_cast<std::uint32_t>(d_[at + 3]) << 24;
    }
    // Sign-extends through int32_t, so a top-down height stored as 0xFFFFFC18 reads as -1000.
    std::int64_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }

  private:
    std::span<const std::uint8_t> d_;
};

// A colour channel held under a bit mask, scaled to 0..255.
struct Channel {
    // Position of the mask's lowest set bit.
    unsigned shift = 0;
    // Length of the mask's run of ones.
    unsigned bits = 0;

    // 0x03E0 gives shift 5 and bits 5; a zero mask, or one like 0x0F0F whose ones are not
    // contiguous, gives nothing.
    static std::optional<Channel> of(std::uint32_t mask) {
        if (mask == 0) return std::nullopt;
        Channel c;
        while (!(mask & 1u)) {
            mask >>= 1;
            ++c.shift;
        }
        while (mask & 1u) {
            mask >>= 1;
            ++c.bits;
        }
        if (mask != 0) return std::nullopt;  // not one run of ones
        return c;
    }
    std::uint8_t operator()(std::uint32_t v) const {
        const std::uint32_t max = c32(bits);
        const std::uint32_t x = (v >> shift) & max;
        // Rounds to the nearest of 0..255: a 5-bit 31 becomes 255, and 16 becomes (4080 + 15) / 31
        // = 132.
        return static_cast<std::uint8_t>((x * 255u + max / 2) / max);
    }
    // Full width is handled apart because shifting 1u by 32 is undefined.
    static std::uint32_t c32(unsigned bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }
};

}  // namespace

ImageResult decodeBmp(std::span<const std::uint8_t> file) {
    // 26 bytes cover the file header and every field of the 12-byte form; fields of the larger
    // forms are covered by the check against the header size.
    if (file.size() < 26) return failure("it is too short to be a BMP image");
    if (file[0] != 'B' || file[1] != 'M') return failure("it is not a BMP image");
    const Bytes b(file);
    const std::uint64_t size = file.size();
    const std::uint64_t declaredSize = b.u32(2);
    const std::uint64_t offset = b.u32(10);
    const std::uint64_t headerSize = b.u32(14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
        headerSize != 108 && headerSize != 124)
        return failure("its information header has an unknown size of " +
                       std::to_string(headerSize) + " bytes");
    // Every header field read after this lies inside the file.
    if (14 + headerSize > size) return failure("it is truncated inside its header");

    // The 12-byte form has 16-bit width and height and no compression or colour count.
    const bool core = headerSize == 12;
    const std::int64_t width = core ? b.u16(18) : b.i32(18);
    const std::int64_t height = core ? b.u16(20) : b.i32(22);
    const std::uint32_t planes = b.u16(core ? 22 : 26);
    const std::uint32_t bpp = b.u16(core ? 24 : 28);
    const std::uint32_t compression = core ? 0 : b.u32(30);
    const std::uint64_t coloursUsed = core ? 0 : b.u32(46);

    if (planes != 1)
        return failure("its header gives " + std::to_string(planes) + " planes, not 1");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return failure("it has " + std::to_string(bpp) + " bits per pixel");
    if (compression == 1 || compression == 2)
        return failure("it is run-length compressed; save it uncompressed");
    const bool bitFields = compression == 3;
    // Bit fields are accepted only at 16 or 32 bits per pixel; any other compression is refused.
    if (compression != 0 && !(bitFields && (bpp == 16 || bpp == 32)))
        return failure("it uses compression " + std::to_string(compression) +
                       ", which charts cannot use");
    // Height may be negative (rows stored top-down) but not zero; INT32_MIN is refused too.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return failure("its header gives a size of " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels");
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h = static_cast<std::uint64_t>(height < 0 ? -height : height);
    if (w < kMinImageWidth) return failure(tooNarrow(w));
    // Both factors are below 2^31, so the product fits in 64 bits.
    if (w * h > kMaxImagePixels) return failure(tooLarge(w, h));

    // Bit-field masks: inside the larger headers, after the 40-byte one.
    std::uint64_t tableStart = 14 + headerSize;
    // Defaults without bit fields: 5-5-5 for 16 bits, 8-8-8 for 32.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    if (bitFields) {
        // After a 40-byte header the three masks follow it, moving the colour table 12 bytes on;
        // in the larger headers they sit inside the header at the same offset 54.
        if (headerSize == 40) tableStart += 12;
        if (tableStart > size || 54 + 12 > size)
            return failure("it is truncated inside its header");
        for (int i = 0; i < 3; ++i) masks[i] = b.u32(54 + 4 * static_cast<std::size_t>(i));
    }
    Channel channels[3];
    // Masks are checked only for 16 and 32 bits, and each must fit inside the pixel's width.
    for (int i = 0; i < 3 && (bpp == 16 || bpp == 32); ++i) {
        auto c = Channel::of(masks[i]);
        if (!c || c->shift + c->bits > bpp) return failure("its colour bit masks are not usable");
        channels[i] = *c;
    }

    const std::uint64_t entrySize = core ? 3 : 4;
    std::uint64_t entries = 0;
    // For indexed pixels a colour count of 0 means the full 2^bpp table, and more than that is
    // refused.
    if (bpp <= 8) {
        const std::uint64_t most = 1ull << bpp;
        if (coloursUsed > most)
            return failure("its header gives " + std::to_string(coloursUsed) + " colours for " +
                           std::to_string(bpp) + " bits per pixel");
        entries = coloursUsed ? coloursUsed : most;
    } else if (coloursUsed > 256) {
        return failure("its header gives " + std::to_string(coloursUsed) + " colours");
    }
    const std::uint64_t tableEnd = tableStart + entries * entrySize;
    // The pixels must start at or after the table's end and inside the file, which also keeps each
    // palette read within the file.
    if (offset < tableEnd || offset > size)
        return failure("its pixel data offset " + std::to_string(offset) +
                       " is not between the end of its header and the end of the file");
    // A declared size of 0 counts as absent.
    if (declaredSize != 0 && (declaredSize < offset || declaredSize > size))
        return failure(declaredSize > size ? "it is truncated (shorter than its header says)"
                                           : "its header gives a file size smaller than the "
                                             "pixel data offset");
    // Rows are padded to whole 32-bit words: 101 pixels at 24 bits need 303 bytes and take 304.
    const std::uint64_t stride = (w * bpp + 31) / 32 * 4;
    // offset <= size was checked above, so the subtraction cannot wrap.
    if (stride * h > size - offset) return failure("it is truncated inside its pixel data");

    std::vector<platform::Rgb> palette(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(tableStart + i * entrySize);
        // Entries are stored blue, green, red; the fourth byte of a 4-byte entry is ignored.
        palette[i] = {file[at + 2], file[at + 1], file[at]};
    }

    ImageResult r;
    r.image = platform::Image(static_cast<int>(w), static_cast<int>(h));
    const bool topDown = height < 0;
    // Unless the height was negative, rows are bottom-up and file row 0 is the image's last row.
    for (std::uint64_t row = 0; row < h; ++row) {
        const std::uint8_t* p = file.data() + offset + row * stride;
        const int y = static_cast<int>(topDown ? row : h - 1 - row);
        for (std::uint64_t col = 0; col < w; ++col) {
            platform::Rgb c;
            if (bpp <= 8) {
                const std::uint64_t bit = col * bpp;
                // Pixels fill each byte from its high bits: at 4 bits, column 3 is the low nibble
                // of byte 1; at 1 bit, column 0 is bit 7.
                const unsigned v = (p[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // An index past the table is drawn black.
                if (v < palette.size()) c = palette[v];
            } else if (bpp == 24) {
                // 24-bit pixels are stored blue, green, red.
                c = {p[col * 3 + 2], p[col * 3 + 1], p[col * 3]};
            } else {
                const std::uint32_t v =
                    bpp == 16 ? Bytes({p + col * 2, 2}).u16(0) : Bytes({p + col * 4, 4}).u32(0);
                c = {channels[0](v), channels[1](v), channels[2](v)};
            }
            r.image.setPixel(static_cast<int>(col), y, c);
        }
    }
    return r;
}

// --------------------------------------------------------------- JPEG ---

namespace {

struct JpegErrors {
    jpeg_error_mgr pub;  // first, so that libjpeg's pointer is ours
    std::jmp_buf jump;
    // Text of the fatal error, formatted before the jump.
    char message[JMSG_LENGTH_MAX];
    // Set by libjpeg's warning that the data ended early; such a decode is reported as truncated
    // even when it finished.
    bool truncated;
};

JpegErrors& errorsOf(j_common_ptr c) {
    return *reinterpret_cast<JpegErrors*>(c->err);
}

// libjpeg's fatal-error handler must not return, so this keeps the message and longjmps back to
// the setjmp in decompress or compress.
extern "C" void jpegErrorExit(j_common_ptr c) {
    JpegErrors& e = errorsOf(c);
    (*c->err->format_message)(c, e.message);
    std::longjmp(e.jump, 1);
}

// No message is printed; only the early-end warning leaves a mark.
extern "C" void jpegMessage(j_common_ptr c, int level) {
    // Warnings only; the library goes on after them.
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) errorsOf(c).truncated = true;
}

// Library defaults first, then the two replacements; the flag and message are reset for each new
// decode or encode.
void installErrors(JpegErrors& e) {
    jpeg_std_error(&e.pub);
    e.pub.error_exit = jpegErrorExit;
    e.pub.emit_message = jpegMessage;
    e.message[0] = '\0';
    e.truncated = false;
}

// The library's part of a decode. Nothing here has a destructor, so that
// the jump back from the error handler skips none; the pixels go into
// `out`, which belongs to the caller. Answers the problem, or nullptr.
const char* decompress(const std::uint8_t* data, unsigned long size, platform::Image& out,
                       std::string& problem) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = &errors.pub;
    installErrors(errors);
    // setjmp returns nonzero when libjpeg failed somewhere below; the object is destroyed and the
    // code tells whether the data ended early.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        problem = errors.message;
        return errors.truncated ? "truncated" : "damaged";
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // Refused because the copy below handles only grey and RGB output.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return "cmyk";
    }
    // Both size checks run after the header and before jpeg_start_decompress, so no rows are
    // decoded for a refused image.
    if (info.image_width < static_cast<JDIMENSION>(kMinImageWidth)) {
        problem = tooNarrow(info.image_width);
        jpeg_destroy_decompress(&info);
        return "size";
    }
    if (static_cast<std::uint64_t>(info.image_width) * info.image_height > kMaxImagePixels) {
        problem = tooLarge(info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return "size";
    }
    jpeg_start_decompress(&info);
    const int components = info.output_components;
    if (components != 1 && components != 3) {
        jpeg_destroy_decompress(&info);
        return "components";
    }
    // Rows are cut to a multiple of 4 pixels.
    const int width = static_cast<int>(info.output_width / 4 * 4);
    // An image 1023 wide gives 1020 columns; the last three samples of each decoded row are not
    // copied.
    out = platform::Image(width, static_cast<int>(info.output_height));
    // A one-row buffer from the library's image pool, freed by jpeg_finish_decompress or
    // jpeg_destroy_decompress, so nothing here needs a destructor.
    JSAMPARRAY row =
        (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                  info.output_width * static_cast<JDIMENSION>(components), 1);
    while (info.output_scanline < info.output_height) {
        const auto y = static_cast<std::size_t>(info.output_scanline);
        // output_scanline is read before this call, which advances it.
        jpeg_read_scanlines(&info, row, 1);
        std::uint8_t* dst = out.rgb.data() + y * static_cast<std::size_t>(width) * 3;
        for (int x = 0; x < width; ++x) {
            const auto xs = static_cast<std::size_t>(x);
            // A grey sample is copied into all three channels.
            for (std::size_t k = 0; k < 3; ++k)
                dst[xs * 3 + k] = row[0][components == 1 ? xs : xs * 3 + k];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // A decode that finished after the early-end warning still fails as truncated.
    return errors.truncated ? "truncated" : nullptr;
}

const char* compress(std::FILE* f, const platform::Image& image, std::string& problem) {
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = &errors.pub;
    installErrors(errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        problem = errors.message;
        return "failed";
    }
    jpeg_create_compress(&info);
    // Writes through the caller's FILE, which writeJpeg closes.
    jpeg_stdio_dest(&info, f);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Called after the colour space is set, because jpeg_set_defaults reads it.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    while (info.next_scanline < info.image_height) {
        // libjpeg takes rows as non-const pointers but only reads them.
        JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return nullptr;
}

}  // namespace

ImageResult decodeJpeg(std::span<const std::uint8_t> file) {
    ImageResult r;
    std::string problem;
    const char* kind =
        decompress(file.data(), static_cast<unsigned long>(file.size()), r.image, problem);
    if (!kind) return r;
    // Any failure drops what was decoded, so an error always comes with an empty image.
    r.image = {};
    if (std::strcmp(kind, "cmyk") == 0)
        r.error = "it is a CMYK JPEG; save it in RGB colours";
    else if (std::strcmp(kind, "truncated") == 0)
        r.error = "it is truncated (the JPEG data ends early)";
    else if (std::strcmp(kind, "components") == 0)
        r.error = "its colours are neither grey nor RGB";
    else if (std::strcmp(kind, "size") == 0)
        r.error = problem;
    else
        r.error = "it is damaged (" + problem + ")";
    return r;
}

ImageResult readChartImage(const std::string& path) {
    // Opened at the end so that tellg gives the length.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return failure("it cannot be opened (" + std::string(std::strerror(errno)) + ")");
    const std::streamoff end = in.tellg();
    if (end < 0) return failure("it cannot be read");
    // The size limit is checked before the buffer is allocated.
    if (static_cast<std::uint64_t>(end) > kMaxFileBytes) return failure("it is larger than 1 GiB");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), end)) return failure("it cannot be read");
    // The type follows the content, not the extension: "BM" for BMP, the JPEG start-of-image bytes
    // FF D8 for JPEG.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return decodeBmp(bytes);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return decodeJpeg(bytes);
    return failure("it is neither a BMP nor a JPEG image");
}

std::string writeJpeg(const std::string& path, const platform::Image& image) {
    if (image.empty()) return "there is nothing drawn to write";
    // Written beside the target first, so a failure leaves no partial file under the real name.
    const std::string partial = path + ".part";
    std::FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return std::strerror(errno);
    std::string problem;
    const bool written = compress(f, image, problem) == nullptr;
    // The file is closed in every case; a failed close means buffered data may not have reached
    // the file.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::remove(partial.c_str());
        // When compression failed, the library's message is returned.
        return written ? std::string("the file could not be completed") : problem;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(partial.c_str());
        return why;
    }
    // An empty string means success.
    return {};
}

}  // namespace selvane::chart
