#include "fuzz_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace selvane::fuzz {

namespace {
std::string scratchPath;
void removeScratch() {
    std::error_code ec;
    std::filesystem::remove_all(scratchPath, ec);
}
}  // namespace

const std::string& scratchFolder() {
    if (scratchPath.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        scratchPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/selvane-fuzz-" +
                      std::to_string(::getpid()) + "/";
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
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

}  // namespace selvane::fuzz
