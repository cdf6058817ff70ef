#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace selvane::platform {

int replaceFile(const std::string& path, std::string_view contents) {
    std::vector<char> temp(path.begin(), path.end());
    for (char c : std::string_view(".XXXXXX")) temp.push_back(c);
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    // mkostemp makes the file private; the result is an ordinary file.
    if (::fchmod(fd, 0644) != 0) error = errno;
    std::size_t done = 0;
    while (error == 0 && done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.data(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temp.data());
    return error;
}

}  // namespace selvane::platform
