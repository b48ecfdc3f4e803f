#include "WriteFully.hpp"

#include <unistd.h>

namespace ostrel {

bool writeFully(int fd, const void* data, std::size_t size) {
    const char* next = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, next + done, size - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace ostrel
