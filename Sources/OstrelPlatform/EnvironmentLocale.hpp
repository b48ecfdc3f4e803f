#pragma once

#include <string>

namespace ostrel::platform {

/// The locale the environment names for one category (LC_COLLATE, LC_TIME, …): the value of the
/// first of LC_ALL, `category` and LANG that is set and not empty, without its encoding and
/// modifier ("de_DE.UTF-8@euro" gives "de_DE"). Empty when none is set and for C and POSIX, which
/// callers read as the root locale.
std::string environmentLocale(const char* category);

} // namespace ostrel::platform
