#pragma once

#include <optional>
#include <string>

namespace ostrel::platform {

/// The real user's home folder from the user database, `$HOME` only when the database has no
/// absolute answer, and nothing when neither has one.
std::optional<std::string> userHomeFolder();

/// The absolute path of the running program's executable.
std::optional<std::string> runningExecutable();

} // namespace ostrel::platform
