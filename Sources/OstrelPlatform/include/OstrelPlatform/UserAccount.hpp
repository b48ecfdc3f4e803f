#pragma once

#include <optional>
#include <string>

namespace ostrel::platform {

/// The user's home folder: `$HOME` when it is an absolute path, as every program of the desktop
/// reads it, else the user database's entry, and nothing when neither has one.
std::optional<std::string> userHomeFolder();

/// The absolute path of the running program's executable.
std::optional<std::string> runningExecutable();

} // namespace ostrel::platform
