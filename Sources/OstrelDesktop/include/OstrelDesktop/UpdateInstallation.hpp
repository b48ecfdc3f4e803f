#pragma once

#include <optional>
#include <string>

namespace ostrel {

/// A private folder for one download, made with a fresh random name inside the install location
/// (exclusively, mode 0700, opened without following links) and removed with its content when the
/// object goes.
class UpdateStaging {
public:
    /// Creates the folder in `parent`; nothing (with `error`) when it cannot.
    static std::optional<UpdateStaging> create(const std::string& parent, std::string& error);
    UpdateStaging(UpdateStaging&& other) noexcept;
    UpdateStaging& operator=(UpdateStaging&& other) noexcept;
    ~UpdateStaging();

    const std::string& path() const { return path_; }
    /// Creates a new file in the folder for writing (never an existing one, never a link).
    int createFile(const std::string& name) const;
    /// Opens a file of the folder for reading, without following links.
    int openFile(const std::string& name) const;

private:
    UpdateStaging(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_ = -1;
};

/// The folder the application is installed in when it updates itself:
///
///     <root>/versions/<build>/...   one folder per installed build, side by side
///     <root>/current                a link to "versions/<build>", the build that runs
///
/// A new build is unpacked beside the others and `current` is switched to it by renaming a new
/// link over it, so a reader sees either the old build or the new one, never a mixture.
class UpdateInstallLocation {
public:
    explicit UpdateInstallLocation(std::string root) : root_(std::move(root)) {}
    /// The location of a bundle laid out as "<root>/versions/<build>/<name>"; nothing for a bundle
    /// laid out otherwise (a system package's, a build folder's).
    static std::optional<UpdateInstallLocation> ofBundle(const std::string& bundlePath);

    const std::string& root() const { return root_; }
    std::string versionPath(const std::string& build) const { return root_ + "/versions/" + build; }
    /// The build `current` points to.
    std::optional<std::string> currentBuild() const;

    /// Why this user cannot install here (the folder is missing, is a link, belongs to someone
    /// else, as a system package's folder does, or cannot be written); nothing when it can.
    std::optional<std::string> installError() const;

    /// Unpacks a verified archive as `versions/<build>`: into a hidden folder first, renamed into
    /// place once complete. A left-over folder of the same build that is not the current one is
    /// replaced. Returns the sentence of a failure; nothing is left behind then.
    std::optional<std::string> unpack(int archiveFd, const std::string& build) const;
    /// Points `current` at `versions/<build>` in one rename.
    std::optional<std::string> switchTo(const std::string& build) const;

private:
    std::string root_;
};

} // namespace ostrel
