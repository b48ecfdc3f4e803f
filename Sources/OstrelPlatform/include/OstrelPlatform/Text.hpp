#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel::platform {

/// Orders two texts as the file browser orders names: digits compared by value, letter case and
/// width ignored (ICU collation of the current locale, the root locale under C/POSIX). Returns a
/// negative number, 0 or a positive number. Bytes that are not valid UTF-8 count as U+FFFD.
int localizedStandardCompare(std::string_view a, std::string_view b);

/// Pins the collation locale ("en_US", "de", …); an empty text goes back to the locale of the
/// environment (LC_ALL, LC_COLLATE, LANG). Tests pin a locale.
void setCollationLocale(const std::string& locale);

/// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view text);

/// Equality under full Unicode case folding.
bool caseInsensitiveEqual(std::string_view a, std::string_view b);

/// Full Unicode lower-casing (root locale).
std::string lowercased(std::string_view text);

/// ASCII-only lower-casing, for extensions and fixed names.
std::string asciiLowercased(std::string_view text);

/// Keeps only the characters that are letters or numbers in the Unicode sense.
std::string lettersAndNumbers(std::string_view text);

/// The number of characters as the user perceives them (extended grapheme clusters).
std::size_t characterCount(std::string_view text);

/// Unicode canonical composition (NFC), used where texts are compared as canonical strings.
std::string canonical(std::string_view text);

} // namespace ostrel::platform
