/*
 * Builds tar archives in memory for the unpacking tests. The small helpers fill in entries, and
 * tarArchive writes each as a 512-byte header, its contents and zero padding, followed by the end
 * marker. Names and links are written as given, so archives that a reader must refuse can be made
 * too.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel::testing {

/// One entry of a test archive; `type` is the tar type flag ('0' file, '5' folder, '2' link).
struct TarEntry {
    std::string name;
    std::string contents;
    char type = '0';
    unsigned mode = 0644;
    std::string linkTarget;
};

inline TarEntry tarFile(std::string name, std::string contents, unsigned mode = 0644) {
    return TarEntry{std::move(name), std::move(contents), '0', mode, {}};
}
inline TarEntry tarFolder(std::string name) {
    return TarEntry{std::move(name), {}, '5', 0755, {}};
}
inline TarEntry tarLink(std::string name, std::string target) {
    return TarEntry{std::move(name), {}, '2', 0777, std::move(target)};
}

/// Writes a ustar archive of the entries, names of up to 100 bytes.
inline std::string tarArchive(const std::vector<TarEntry>& entries) {
    std::string out;
    for (const auto& entry : entries) {
        char header[512] = {};
        // The header starts as zeros, so a shorter name ends by itself; one of exactly 100 bytes
        // fills the field without a terminator, which ustar allows.
        std::memcpy(header, entry.name.data(), std::min<std::size_t>(entry.name.size(), 100));
        std::snprintf(header + 100, 8, "%07o", entry.mode);
        std::snprintf(header + 108, 8, "%07o", 0u);
        std::snprintf(header + 116, 8, "%07o", 0u);
        // Eleven octal digits and the terminator fill the field: 2000 bytes become "00000003720".
        std::snprintf(header + 124, 12, "%011o", static_cast<unsigned>(entry.contents.size()));
        std::snprintf(header + 136, 12, "%011o", 0u);
        // The checksum counts its own field as eight spaces, so they must be in place before the
        // sum is taken and are overwritten after it.
        std::memset(header + 148, ' ', 8);
        header[156] = entry.type;
        std::memcpy(header + 157, entry.linkTarget.data(),
                    std::min<std::size_t>(entry.linkTarget.size(), 100));
        // Six bytes, to include the zero that ends the magic.
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        unsigned sum = 0;
        // Unsigned, so that name bytes above 127 add to the sum and do not lower it.
        for (unsigned char c : header) {
            sum += c;
        }
        std::snprintf(header + 148, 8, "%06o", sum);
        out.append(header, 512);
        out += entry.contents;
        // 2000 bytes get 48 zeros. The outer modulo keeps a multiple of 512, or an empty entry,
        // from getting a whole extra block.
        out.append((512 - entry.contents.size() % 512) % 512, '\0');
    }
    // Two zero blocks mark the end of the archive.
    out.append(1024, '\0');
    return out;
}

} // namespace ostrel::testing
