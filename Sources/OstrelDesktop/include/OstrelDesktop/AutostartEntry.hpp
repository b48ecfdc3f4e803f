#pragma once

#include "OstrelPlatform/Error.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class FileViewer;

/// The state of the application's login item as the desktop reports it.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

/// The desktop's list of programs started at login, for the application itself.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() = 0;
    /// Adds the application; throws `Error` whose sentence describes the failure.
    virtual void registerItem() = 0;
    /// Removes the application; `done` gets the failure's sentence, if any.
    virtual void unregisterItem(std::function<void(std::optional<std::string> error)> done) = 0;
    /// Shows the user where the desktop keeps its login items.
    virtual void openSettings() = 0;
};

/// An XDG autostart entry "<config>/autostart/<identifier>.desktop" that starts the program at
/// login. What the entry can express stands for the login item's states:
/// - no file: not registered;
/// - a file of ours for this program: enabled;
/// - the same file switched off by the desktop's startup settings ("Hidden=true" or
///   "X-GNOME-Autostart-enabled=false"): requires approval, which the user gives there again;
/// - a file for another program (the application moved since), or one that cannot be read or is
///   not a regular file: not found.
/// The file is written atomically, private to the user, and never through a link.
class AutostartEntry final : public LoginItemService {
public:
    /// `configFolder` is the user's configuration folder; `executable` the absolute path of the
    /// program; `name` the application's display name. `viewer` reveals the entry for
    /// `openSettings` (nothing happens without one).
    AutostartEntry(std::string configFolder, std::string identifier, std::string executable, std::string name,
                   std::shared_ptr<FileViewer> viewer = nullptr);

    const std::string& path() const { return path_; }

    LoginItemStatus status() override;
    void registerItem() override;
    void unregisterItem(std::function<void(std::optional<std::string> error)> done) override;
    void openSettings() override;

    /// The entry's text for a program. Throws `Error` for a path the entry cannot hold: not
    /// absolute, not UTF-8, or holding a line break.
    static std::string entryText(std::string_view name, std::string_view executable);
    /// The program's path as one argument of an "Exec" key: quoted where freedesktop.org's
    /// Desktop Entry rules reserve a character, with "\"", "`", "$" and "\\" escaped inside the
    /// quotes and "%" doubled; before the file's own escaping of the value.
    static std::string quotedExecArgument(std::string_view path);
    /// A value escaped for a desktop file ("\\", "\t", "\r" written as escapes).
    static std::string escapedValue(std::string_view value);

private:
    std::string folder_;
    std::string fileName_;
    std::string path_;
    std::string executable_;
    std::string name_;
    std::shared_ptr<FileViewer> viewer_;
};

} // namespace ostrel
