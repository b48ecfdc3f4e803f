#pragma once

#include <stdexcept>
#include <string>

namespace ostrel {

/// Base of every error the engine raises on purpose. `what()` is one complete user-facing
/// sentence, which callers show as it is.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A failed system call, carrying its error number. Its sentence describes the error the way the
/// file manager does.
class SystemError : public Error {
public:
    explicit SystemError(int code);
    SystemError(int code, const std::string& description);
    int code() const noexcept { return code_; }

private:
    int code_;
};

/// Stands for the cancellation of the calling task everywhere: an operation that notices its
/// cancellation token set ends by throwing it.
class CancellationError : public Error {
public:
    CancellationError();
};

/// The user-facing description of an error number ("The operation couldn’t be completed. …").
std::string describeErrno(int code);

} // namespace ostrel
