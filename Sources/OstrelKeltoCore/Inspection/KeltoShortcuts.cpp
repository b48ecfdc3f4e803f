// The game-launcher shortcut check of `KeltoInspect` (declared in KeltoInspection.hpp).
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/Symlinks.hpp"
#include "OstrelPlatform/Text.hpp"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <map>

namespace ostrel {
namespace {

constexpr std::array<std::string_view, 6> shortcutLayout = {
    "Contents",           "Contents/Info.plist",
    "Contents/MacOS",     "Contents/MacOS/run.sh",
    "Contents/Resources", "Contents/Resources/shortcut.icns"};
constexpr std::array<std::string_view, 6> shortcutKeys = {
    "CFBundleExecutable",  "CFBundleIconFile",  "CFBundleInfoDictionaryVersion",
    "CFBundlePackageType", "CFBundleSignature", "CFBundleVersion"};
constexpr std::size_t shortcutPlistLimit = 8192;
constexpr std::size_t shortcutScriptLimit = 4096;
constexpr std::size_t maxPaddingZeros = 16;

using WalkRecord = std::map<std::string, KeltoStamp>;

bool inLayout(std::string_view relative) {
    return std::find(shortcutLayout.begin(), shortcutLayout.end(), relative) != shortcutLayout.end();
}

void walk(const Url& folder, const std::string& prefix, WalkRecord& record, const KeltoInspectReads& reads) {
    const platform::SystemCalls& calls = *reads.calls;
    platform::Descriptor fd;
    int error = platform::openAt(calls, AT_FDCWD, folder.path(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, fd);
    std::vector<std::string> names;
    if (error == 0) {
        error = calls.listFolder(fd.get(), names);
    }
    if (error != 0) {
        throw SystemError(error);
    }
    if (names.size() > shortcutLayout.size()) {
        throw KeltoFailure(KeltoFailureKind::launcherNotMinimal);
    }
    for (const std::string& name : names) {
        const std::string relative = prefix + name;
        const Url entry = folder.appending(name);
        const KeltoStamp stamp = reads.readStamp(entry);
        if (!inLayout(relative) || !entry.isFile() ||
            entry.standardized().path() != platform::resolvingSymlinks(entry).path() || stamp.isLink() ||
            stamp.isDataless()) {
            throw KeltoFailure(KeltoFailureKind::launcherContentUnverified);
        }
        record[relative] = stamp;
        if (stamp.isDirectory()) {
            walk(entry, relative + "/", record, reads);
        } else if (!stamp.isRegular()) {
            throw KeltoFailure(KeltoFailureKind::launcherFileTypeUnverified);
        }
    }
}

/// Reads one recorded file of the shortcut while it is still the file the walk stamped.
std::string readRecorded(const Url& file, const KeltoStamp& stamp, std::size_t limit,
                         const KeltoInspectReads& reads) {
    try {
        return platform::readFileBounded(*reads.calls, file, limit, stamp.fileStatus()).data;
    } catch (const platform::FileStoreError& failure) {
        // The walk recorded a regular file: anything else at the name now is a change.
        if (replacedSinceStamp(failure.step())) {
            throw KeltoFailure(KeltoFailureKind::launcherChanged);
        }
        throw;
    }
}

std::string_view trimmed(std::string_view line) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {};
    }
    std::size_t end = line.find_last_not_of(" \t");
    return line.substr(start, end - start + 1);
}

/// The length of the newline character at `at` (0 when there is none): line feed, vertical tab, form
/// feed, carriage return, next line (U+0085), line separator (U+2028) and paragraph separator
/// (U+2029). A carriage return and line feed pair is one newline, as in a script saved on Windows.
std::size_t newlineLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U;
    };
    const unsigned first = byte(at);
    if (first == '\r') {
        return byte(at + 1) == '\n' ? 2 : 1;
    }
    if (first >= '\n' && first <= '\f') {
        return 1;
    }
    if (first == 0xC2 && byte(at + 1) == 0x85) {
        return 2;
    }
    if (first == 0xE2 && byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) {
        return 3;
    }
    return 0;
}

/// "open steam://run/" followed by a game number of 1 to 12 digits without a leading zero.
bool steamRunLine(std::string_view line) {
    constexpr std::string_view command = "open steam://run/";
    if (!line.starts_with(command)) {
        return false;
    }
    std::string_view number = line.substr(command.size());
    return !number.empty() && number.size() <= 12 && number.front() >= '1' && number.front() <= '9' &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool KeltoInspect::steamShortcutPlist(std::string_view bytes) {
    // Up to 16 zero bytes of padding at the end are dropped; a zero byte still at the end after
    // that makes the file unreadable, as it is for the system's own reader.
    std::size_t dropped = 0;
    while (!bytes.empty() && bytes.back() == '\0' && dropped < maxPaddingZeros) {
        bytes.remove_suffix(1);
        ++dropped;
    }
    if (!bytes.empty() && bytes.back() == '\0') {
        return false;
    }
    platform::PropertyListLimits limits;
    limits.maxBytes = shortcutPlistLimit;
    auto values = platform::PropertyList::parse(bytes, limits);
    const platform::PropertyDictionary* dictionary = values ? values->asDictionary() : nullptr;
    if (dictionary == nullptr || dictionary->size() != shortcutKeys.size()) {
        return false;
    }
    for (std::string_view key : shortcutKeys) {
        if (dictionary->find(key) == nullptr) {
            return false;
        }
    }
    return values->string("CFBundleExecutable") == "run.sh" &&
           values->string("CFBundleIconFile") == "shortcut.icns" &&
           values->string("CFBundlePackageType") == "APPL";
}

bool KeltoInspect::minimalSteamLauncher(std::string_view script) {
    if (!platform::isValidUtf8(script)) {
        return false;
    }
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t length = 0;
        std::size_t end = start;
        while (end < script.size() && (length = newlineLength(script, end)) == 0) {
            ++end;
        }
        std::string_view line = trimmed(script.substr(start, end - start));
        if (!line.empty()) {
            if (lines.size() == 3) {
                return false;
            }
            lines.push_back(line);
        }
        start = end + (length == 0 ? 1 : length);
    }
    return lines.size() == 3 && lines[0] == "#!/bin/bash" &&
           lines[1] == "# autogenerated file - do not edit" && steamRunLine(lines[2]);
}

KeltoAppShortcut KeltoInspect::steamShortcut(const Url& folder, const KeltoInspectReads& reads) {
    // 1-2. The folder itself.
    if (!keltoUnlinked(folder)) {
        throw KeltoFailure(KeltoFailureKind::launcherLinked);
    }
    const KeltoStamp stamp = reads.readStamp(folder);
    if (!stamp.isDirectory() || stamp.isDataless()) {
        throw KeltoFailure(KeltoFailureKind::launcherUnavailable);
    }

    // 3-4. Exactly the known layout, with files of plausible size.
    WalkRecord record;
    walk(folder, "", record, reads);
    auto sized = [&](const char* relative, std::int64_t limit) {
        auto found = record.find(relative);
        return found != record.end() && found->second.size >= 1 && found->second.size <= limit;
    };
    bool layout = record.size() == shortcutLayout.size() &&
                  std::all_of(shortcutLayout.begin(), shortcutLayout.end(), [&](std::string_view relative) {
                      return record.contains(std::string(relative));
                  });
    if (!layout || !sized("Contents/Info.plist", shortcutPlistLimit) ||
        !sized("Contents/MacOS/run.sh", shortcutScriptLimit)) {
        throw KeltoFailure(KeltoFailureKind::launcherLayoutUnverified);
    }

    // 5-7. The property list and the launcher script.
    if (!steamShortcutPlist(readRecorded(folder.appendingPath("Contents/Info.plist"),
                                         record.at("Contents/Info.plist"), shortcutPlistLimit, reads))) {
        throw KeltoFailure(KeltoFailureKind::steamShortcutUnrecognized);
    }
    std::string script = readRecorded(folder.appendingPath("Contents/MacOS/run.sh"),
                                      record.at("Contents/MacOS/run.sh"), shortcutScriptLimit, reads);
    if (!platform::isValidUtf8(script)) {
        throw KeltoFailure(KeltoFailureKind::steamShortcutUnrecognized);
    }
    if (!minimalSteamLauncher(script)) {
        throw KeltoFailure(KeltoFailureKind::steamLauncherNotMinimal);
    }

    // 8-9. Nothing changed meanwhile.
    if (reads.readStamp(folder) != stamp) {
        throw KeltoFailure(KeltoFailureKind::launcherChanged);
    }
    for (const auto& [relative, recorded] : record) {
        if (reads.readStamp(folder.appendingPath(relative)) != recorded) {
            throw KeltoFailure(KeltoFailureKind::launcherChanged);
        }
    }
    return KeltoAppShortcut{folder, "Steam"};
}

} // namespace ostrel
