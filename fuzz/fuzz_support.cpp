/*
 * Gives the fuzz targets four helpers: a scratch folder for each process, made on first use and
 * removed at exit; a binary file writer that aborts through FUZZ_CHECK when the write fails; a
 * splitter on one separator byte; and a strict JSON check. strictJson hands the text to a fresh
 * JsonReader. The reader parses by recursive descent: one cursor p_ walks the text, and depth_
 * counts nesting, capped at 64. Only the object that document() reaches receives the string map,
 * because nested values are parsed without one.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace selvane::fuzz {

namespace {
// Empty until scratchFolder() first builds it; after that it never changes, so the folder and the
// exit handler are each set up only once.
std::string scratchPath;
// Passing an error_code keeps a failed removal at exit from throwing.
void removeScratch() {
    std::error_code ec;
    std::filesystem::remove_all(scratchPath, ec);
}
}  // namespace

const std::string& scratchFolder() {
    if (scratchPath.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        // With TMPDIR unset or empty and pid 1234 this gives "/tmp/selvane-fuzz-1234/". The
        // trailing slash lets callers append file names directly.
        scratchPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/selvane-fuzz-" +
                      std::to_string(::getpid()) + "/";
        // This overload has no error_code, so it throws if the folder cannot be made.
        std::filesystem::create_directories(scratchPath);
        std::atexit(removeScratch);
    }
    return scratchPath;
}

void writeFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(out.good());
}

std::vector<std::string> split(const std::string& text, char separator) {
    // Starts with one empty part. So "" gives [""], "a,,b" gives ["a","","b"], and a trailing
    // separator leaves an empty last part.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

namespace {

class JsonReader {
  public:
    explicit JsonReader(std::string_view t) : t_(t) {}

    bool document(std::map<std::string, std::string>* strings) {
        // Only raw CR or LF bytes are refused here; the escapes \n and \r are two ordinary
        // characters and pass.
        if (t_.find_first_of("\r\n") != std::string_view::npos) return false;
        blanks();
        if (!value(strings)) return false;
        blanks();
        // Text left over after the one value makes the whole document fail.
        return p_ == t_.size();
    }

  private:
    bool value(std::map<std::string, std::string>* strings = nullptr) {
        // The length test short-circuits before the increment, so depth_ only rises when it is
        // lowered again below. The 65th nested level fails instead of recursing further.
        if (p_ >= t_.size() || ++depth_ > 64) return false;
        bool ok = false;
        const char c = t_[p_];
        if (c == '{')
            ok = object(strings);
        else if (c == '[')
            ok = array();
        else if (c == '"') {
            std::string s;
            ok = string(s);
        } else if (c == 't')
            ok = word("true");
        else if (c == 'f')
            ok = word("false");
        else if (c == 'n')
            ok = word("null");
        else
            ok = number();
        --depth_;
        return ok;
    }
    bool object(std::map<std::string, std::string>* strings) {
        ++p_;
        blanks();
        if (take('}')) return true;
        do {
            blanks();
            std::string key;
            if (!string(key)) return false;
            blanks();
            if (!take(':')) return false;
            blanks();
            // A string value is stored under its decoded key, and a duplicate key keeps the last
            // value. Any other value is parsed without the map, so nested members never reach it.
            if (strings && p_ < t_.size() && t_[p_] == '"') {
                std::string v;
                if (!string(v)) return false;
                (*strings)[key] = v;
            } else if (!value()) {
                return false;
            }
            blanks();
        } while (take(','));
        return take('}');
    }
    bool array() {
        ++p_;
        blanks();
        if (take(']')) return true;
        do {
            blanks();
            if (!value()) return false;
            blanks();
        } while (take(','));
        return take(']');
    }
    bool string(std::string& out) {
        if (!take('"')) return false;
        while (p_ < t_.size()) {
            const auto c = static_cast<unsigned char>(t_[p_]);
            if (c == '"') {
                ++p_;
                return true;
            }
            // Raw bytes below 0x20 are refused; they may appear only as escapes.
            if (c < 0x20) return false;
            if (c == '\\') {
                ++p_;
                if (p_ >= t_.size()) return false;
                const char e = t_[p_++];
                switch (e) {
                    case '"': case '\\': case '/': out += e; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u': {
                        std::uint32_t cp = 0;
                        if (!hex4(cp)) return false;
                        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            std::uint32_t low = 0;
                            if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 ||
                                low > 0xDFFF)
                                return false;
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        }
                        utf8(out, cp);
                        break;
                    }
                    default:
                        return false;
                }
                continue;
            }
            // One UTF-8 sequence, shortest form, no surrogates.
            int n = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2
                  : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
            // n is the number of continuation bytes, from 0 to 3. A lead byte of 0x80–0xC1 or
            // above 0xF4 gives -1 and fails. The bound also requires at least one byte after the
            // sequence, which the closing quote needs anyway.
            if (n < 0 || p_ + static_cast<std::size_t>(n) >= t_.size()) return false;
            // The lead-byte mask shrinks with n: 0x1F for n=1, 0x0F for n=2, 0x07 for n=3.
            std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
            for (int i = 1; i <= n; ++i) {
                const auto d = static_cast<unsigned char>(t_[p_ + static_cast<std::size_t>(i)]);
                if ((d & 0xC0) != 0x80) return false;
                cp = (cp << 6) | (d & 0x3F);
            }
            // Lead bytes of 0xC2 and up already exclude overlong two-byte forms. This test catches
            // overlong three- and four-byte forms, encoded surrogates, and values past 0x10FFFF
            // (lead 0xF4 with a second byte of 0x90 or more).
            if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
                return false;
            // Valid raw UTF-8 is copied as it stands; only escapes are re-encoded.
            out.append(t_.substr(p_, static_cast<std::size_t>(n) + 1));
            p_ += static_cast<std::size_t>(n) + 1;
        }
        return false;
    }
    bool number() {
        take('-');
        // A leading 0 takes no more integer digits. In "01" the 1 is left over and fails in the
        // caller.
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            ++p_;
            // At most one sign is taken: '+' if present, otherwise an optional '-'.
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return true;
    }
    bool digits() {
        const std::size_t start = p_;
        while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
        return p_ > start;
    }
    bool hex4(std::uint32_t& v) {
        for (int i = 0; i < 4; ++i, ++p_) {
            if (p_ >= t_.size()) return false;
            const char h = t_[p_];
            const int d = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            // Accumulates into v, so callers must start it at 0.
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        return true;
    }
    static void utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool word(std::string_view w) {
        // substr clamps at the end, so a truncated word such as "tru" fails the comparison.
        if (t_.substr(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }
    bool take(char c) {
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Only space and tab count as blanks, because document() has already refused line ends.
    void blanks() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t')) ++p_;
    }

    std::string_view t_;
    std::size_t p_ = 0;
    int depth_ = 0;
};

}  // namespace

bool strictJson(std::string_view text, std::map<std::string, std::string>* strings) {
    return JsonReader(text).document(strings);
}

}  // namespace selvane::fuzz
