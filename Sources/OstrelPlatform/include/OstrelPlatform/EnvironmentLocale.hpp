#pragma once

#include <string>

namespace ostrel::platform {

/// The locale the environment names for one category (LC_COLLATE, LC_TIME, …): the value of the
/// first of LC_ALL, `category` and LANG that is set and not empty, without its encoding and
/// modifier ("de_DE.UTF-8@euro" gives "de_DE"). Empty when none is set and for C and POSIX, which
/// collation reads as the root locale.
std::string environmentLocale(const char* category);

/// The locale that dates and numbers of a category are written in: the environment's, or, where
/// that is empty (C, C.UTF-8, POSIX or nothing set), English as a program writes it
/// ("en_US_POSIX"), since the root locale's neutral forms ("2027 M01 4 04:11") read as a fault.
std::string formattingLocale(const char* category);

/// The name `formattingLocale` gives under C and POSIX.
inline constexpr const char* posixFormattingLocale = "en_US_POSIX";

} // namespace ostrel::platform
