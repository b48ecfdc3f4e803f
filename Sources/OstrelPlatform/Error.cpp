#include "OstrelPlatform/Error.hpp"

#include <cstring>

namespace ostrel {

std::string describeErrno(int code) {
    char buffer[256] = {};
    // The GNU strerror_r returns the message, which may or may not live in the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string("The operation couldn’t be completed. ") + message + ".";
}

SystemError::SystemError(int code) : Error(describeErrno(code)), code_(code) {}

SystemError::SystemError(int code, const std::string& description) : Error(description), code_(code) {}

CancellationError::CancellationError() : Error("The operation was canceled.") {}

} // namespace ostrel
