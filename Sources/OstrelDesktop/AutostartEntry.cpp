/*
 * Starts the app at login through a desktop entry in the autostart folder under the configuration
 * folder. The text of the entry comes from one place: registration writes it, and the status query
 * builds it again to compare its Exec value with the one on disk, so an entry that starts another
 * program does not count as enabled. Nothing is cached, so a change made to the file by hand shows
 * at the next query. Registration reports failure by throwing, removal through its callback, which
 * runs before the call returns.
 */
#include "OstrelDesktop/AutostartEntry.hpp"

#include "OstrelDesktop/FileViewer.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/Folders.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"

#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <map>

namespace ostrel {
namespace {

constexpr std::size_t maxEntryBytes = 64 * 1024;
// One of these characters in the path makes quotedExecArgument wrap it in quotes. The percent sign
// is not listed because it is doubled, quoted or not.
constexpr std::string_view reservedInExec = " \t\n\"'\\><~|&;$*?#()`";

// Invalid sequences turn into replacement characters on the way to QString, so such text does not
// come back as the same bytes.
bool isUtf8(std::string_view text) {
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// The keys of the "[Desktop Entry]" group, values as written (escapes not applied).
std::map<std::string, std::string> desktopEntryKeys(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        std::string_view line =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Moving one past the end stops the loop after a last line without a newline. A text that
        // ends in a newline gets one more pass with an empty line, which is skipped.
        at = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Any other header ends the collection, so an Exec key in a later group is not
            // mistaken for the main one.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) {
            continue;
        }
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ') {
            key.remove_suffix(1);
        }
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        // When a key is repeated, emplace keeps the first value and ignores the later ones.
        keys.emplace(std::string(key), std::string(value));
    }
    return keys;
}

} // namespace

// The path is put together from the folder and file name members, so both must stay declared
// before it in the class.
AutostartEntry::AutostartEntry(std::string configFolder, std::string identifier, std::string executable,
                               std::string name, std::shared_ptr<FileViewer> viewer)
    : folder_(Url::file(std::move(configFolder)).appending("autostart").path()),
      fileName_(percentEncode(identifier.empty() ? std::string("ostrel") : identifier, ".-_") + ".desktop"),
      path_(folder_ + "/" + fileName_), executable_(std::move(executable)), name_(std::move(name)),
      viewer_(std::move(viewer)) {}

std::string AutostartEntry::escapedValue(std::string_view value) {
    std::string escaped;
    for (char c : value) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A space is enough to need quotes, and inside them a quote, backtick, dollar sign or backslash
// gains a backslash. For example, /opt/My App/50% becomes "/opt/My App/50%%", quotes included.
std::string AutostartEntry::quotedExecArgument(std::string_view path) {
    std::string argument;
    bool quote = path.find_first_of(reservedInExec) != std::string_view::npos;
    for (char c : path) {
        if (c == '%') {
            argument += "%%";
        } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            argument += '\\';
            argument += c;
        } else {
            argument += c;
        }
    }
    return quote ? "\"" + argument + "\"" : argument;
}

std::string AutostartEntry::entryText(std::string_view name, std::string_view executable) {
    if (executable.empty() || executable.front() != '/') {
        throw Error("The app’s location is not known.");
    }
    if (executable.find_first_of("\n\r") != std::string_view::npos) {
        throw Error(
            "The app’s location contains a line break, which a startup entry cannot hold. Move the app to "
            "a folder whose name has no line break.");
    }
    if (!isUtf8(executable)) {
        throw Error(
            "The app’s location is not valid text, which a startup entry cannot hold. Move the app to a "
            "folder with a plain name.");
    }
    // An unusable name is replaced rather than refused, since it is only shown, while a wrong
    // executable path would break the start.
    std::string shownName = isUtf8(name) && !name.empty() ? std::string(name) : std::string("Ostrel");
    // The Exec value is escaped twice, first as an argument and then as a string value, because a
    // reader undoes the two in reverse. For example, /opt/a$b becomes "/opt/a\$b" and is written
    // as "/opt/a\\$b".
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" +
           escapedValue(shownName) +
           "\n"
           "Exec=" +
           escapedValue(quotedExecArgument(executable)) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItemStatus AutostartEntry::status() {
    platform::FileContents contents;
    try {
        contents =
            platform::readFileBounded(*platform::SystemCalls::system(), Url::file(path_), maxEntryBytes);
    } catch (const platform::FileStoreError& error) {
        // Only a missing file means not registered; one that exists but cannot be read is reported
        // as not found.
        return error.step() == platform::FileStep::missing ? LoginItemStatus::notRegistered
                                                           : LoginItemStatus::notFound;
    } catch (const Error&) {
        return LoginItemStatus::notFound;
    }
    std::map<std::string, std::string> keys = desktopEntryKeys(contents.data);
    std::string expectedExec;
    try {
        // The expected text goes through the same parser as the file, so both values are compared
        // as written, with their escapes still in place.
        expectedExec = desktopEntryKeys(entryText(name_, executable_))["Exec"];
    } catch (const Error&) {
        return LoginItemStatus::notFound;
    }
    auto exec = keys.find("Exec");
    if (exec == keys.end() || exec->second != expectedExec) {
        return LoginItemStatus::notFound;
    }
    auto hidden = keys.find("Hidden");
    auto enabled = keys.find("X-GNOME-Autostart-enabled");
    // Either key can switch the entry off while its Exec still matches. If both are absent, the
    // entry counts as enabled.
    if ((hidden != keys.end() && hidden->second == "true") ||
        (enabled != keys.end() && enabled->second == "false")) {
        return LoginItemStatus::requiresApproval;
    }
    return LoginItemStatus::enabled;
}

void AutostartEntry::registerItem() {
    std::string text = entryText(name_, executable_);
    const platform::SystemCalls& calls = *platform::SystemCalls::system();
    platform::Descriptor folder;
    int code = platform::createPrivateFolders(calls, Url::file(folder_), &folder, 0700,
                                              platform::ExistingLinks::follow);
    if (code != 0) {
        throw Error("The startup folder could not be opened. " + describeErrno(code));
    }
    try {
        // The write goes through the descriptor opened above, so it lands in that folder even if
        // the path is changed meanwhile.
        platform::writeFileAtomically(calls, folder.get(), fileName_, text, 0600);
    } catch (const Error& error) {
        throw Error("The startup entry could not be saved. " + std::string(error.what()));
    }
}

void AutostartEntry::unregisterItem(std::function<void(std::optional<std::string> error)> done) {
    const platform::SystemCalls& calls = *platform::SystemCalls::system();
    platform::Descriptor folder;
    int code = platform::openFolder(calls, Url::file(folder_), folder);
    if (code == ENOENT) {
        done(std::nullopt);
        return;
    }
    if (code == 0) {
        code = calls.unlinkat(folder.get(), fileName_.c_str(), 0);
        if (code == 0) {
            // Removing the name changes the folder, so it is the folder that is synced to make the
            // removal last through a crash.
            code = calls.fsync(folder.get());
        }
    }
    // An entry that is already gone counts as removed, so calling this twice succeeds both times.
    if (code != 0 && code != ENOENT) {
        done("The startup entry could not be removed. " + describeErrno(code));
        return;
    }
    done(std::nullopt);
}

void AutostartEntry::openSettings() {
    if (viewer_) {
        viewer_->reveal(Url::file(path_));
    }
}

} // namespace ostrel
