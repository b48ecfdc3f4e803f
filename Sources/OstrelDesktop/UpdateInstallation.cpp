/*
 * Manages the folders an update passes through on disk: a private staging folder for the download,
 * and an install root with one folder per build under "versions" and a "current" link naming the
 * selected one. unpack fills a temporary folder and renames it into place, then switchTo replaces
 * the link, so a failure before that last rename leaves the selected build as it was. Callers must
 * unpack a build before they switch to it.
 */
#include "OstrelDesktop/UpdateInstallation.hpp"

#include "OstrelPlatform/Ed25519.hpp"
#include "UpdateArchive.hpp"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

// If the random generator fails, the process id stands in. A name that is already taken makes the
// mkdir or symlink of the caller fail, so nothing existing is overwritten.
std::string randomSuffix() {
    std::array<std::uint8_t, 8> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return std::to_string(::getpid());
    }
    return platform::hexText(bytes);
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    // remove_all removes links themselves and never descends through them.
    std::filesystem::remove_all(path, ignored);
}

bool isPlainFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

// mkdtemp writes the final name into the pattern itself and creates the folder for its owner
// alone. The checks run on the opened descriptor, so they judge the folder that will be used: mode
// 0700 leaves 0 under the mask 0077, while 0750 leaves 0050 and is refused.
std::optional<UpdateStaging> UpdateStaging::create(const std::string& parent, std::string& error) {
    std::string pattern = parent + "/.staging-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "The update could not be staged in “" + parent + "”.";
        return std::nullopt;
    }
    int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 0077) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        removeTree(pattern);
        error = "The update could not be staged in “" + parent + "”.";
        return std::nullopt;
    }
    return UpdateStaging(std::move(pattern), fd);
}

// The source must end up with no descriptor and an empty path, or its destructor would close and
// delete what the new object now owns. A moved-from string need not be empty, hence the explicit
// clear.
UpdateStaging::UpdateStaging(UpdateStaging&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
    other.fd_ = -1;
    other.path_.clear();
}

// Swapping hands the old folder to the other object, whose destructor then removes it.
UpdateStaging& UpdateStaging::operator=(UpdateStaging&& other) noexcept {
    std::swap(path_, other.path_);
    std::swap(fd_, other.fd_);
    return *this;
}

UpdateStaging::~UpdateStaging() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!path_.empty()) {
        removeTree(path_);
    }
}

// Fails with -1 if the name exists. The descriptor is readable as well as writable, so the archive
// can be unpacked through it without opening it again; the caller must close it.
int UpdateStaging::createFile(const std::string& name) const {
    return ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int UpdateStaging::openFile(const std::string& name) const {
    return ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

// Works on the text of the path alone: "/opt/app/versions/42/App" gives the root "/opt/app". A
// "versions" folder directly below "/" is refused, since the root would then be the whole file
// system.
std::optional<UpdateInstallLocation> UpdateInstallLocation::ofBundle(const std::string& bundlePath) {
    std::filesystem::path bundle = std::filesystem::path(bundlePath).lexically_normal();
    std::filesystem::path versions = bundle.parent_path().parent_path();
    if (!bundle.is_absolute() || bundle.filename().empty() || bundle.parent_path().filename().empty() ||
        versions.filename() != "versions" || versions.parent_path() == versions.root_path()) {
        return std::nullopt;
    }
    return UpdateInstallLocation(versions.parent_path().string());
}

// The link text must be "versions/" plus one name: "versions/42" gives "42", while an absolute
// target or "versions/42/x" gives nothing. switchTo writes this same form.
std::optional<std::string> UpdateInstallLocation::currentBuild() const {
    std::array<char, 4096> target{};
    ssize_t n = ::readlink((root_ + "/current").c_str(), target.data(), target.size() - 1);
    if (n <= 0) {
        return std::nullopt;
    }
    std::string_view text(target.data(), static_cast<std::size_t>(n));
    constexpr std::string_view prefix = "versions/";
    if (!text.starts_with(prefix) || text.size() == prefix.size() ||
        text.find('/', prefix.size()) != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(text.substr(prefix.size()));
}

// Besides checking, this creates the "versions" folder if it is missing.
std::optional<std::string> UpdateInstallLocation::installError() const {
    struct stat status {};
    if (::lstat(root_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return "The application’s folder “" + root_ + "” is not a folder this copy can update.";
    }
    if (status.st_uid != ::geteuid() || ::access(root_.c_str(), W_OK | X_OK) != 0) {
        return "The application’s folder “" + root_ +
               "” is not yours to change; updates for this copy come from the system’s package manager.";
    }
    std::string versions = root_ + "/versions";
    if (::mkdir(versions.c_str(), 0755) != 0 && errno != EEXIST) {
        return "The application’s folder “" + root_ + "” cannot hold a new version.";
    }
    // EEXIST also covers a file or a link of that name, so the kind is checked separately.
    if (!isPlainFolder(versions) || ::access(versions.c_str(), W_OK | X_OK) != 0) {
        return "The application’s folder “" + root_ + "” cannot hold a new version.";
    }
    return std::nullopt;
}

std::optional<std::string> UpdateInstallLocation::unpack(int archiveFd, const std::string& build) const {
    if (auto error = installError()) {
        return error;
    }
    std::string target = versionPath(build);
    // Unpacking replaces the target folder, so the selected build is refused here; otherwise the
    // copy in use would be deleted.
    if (currentBuild() == build) {
        return "The version " + build + " is already installed.";
    }
    // The temporary folder sits beside the target, so the rename stays within one folder and the
    // target name appears only with complete contents.
    std::string partial = root_ + "/versions/.partial-" + randomSuffix();
    if (::mkdir(partial.c_str(), 0755) != 0) {
        return "The update could not be unpacked in “" + root_ + "”.";
    }
    int fd = ::open(partial.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::optional<std::string> error = fd < 0
                                           ? std::optional<std::string>("The update could not be unpacked.")
                                           : unpackReleaseArchive(archiveFd, fd);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (!error) {
        // A folder left by an earlier unpacking has to go first, because rename does not replace a
        // folder that has entries.
        removeTree(target);
        if (::rename(partial.c_str(), target.c_str()) != 0) {
            error = "The update could not be put beside the installed version.";
        }
    }
    if (error) {
        removeTree(partial);
    }
    return error;
}

std::optional<std::string> UpdateInstallLocation::switchTo(const std::string& build) const {
    if (!isPlainFolder(versionPath(build))) {
        return "The version " + build + " is not unpacked.";
    }
    // symlink cannot replace an existing name, so the link is made under another name and renamed
    // over "current" in one step. Its target is relative, so it still holds if the root folder is
    // moved.
    std::string link = root_ + "/.current-" + randomSuffix();
    std::string target = "versions/" + build;
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        return "The new version could not be selected.";
    }
    if (::rename(link.c_str(), (root_ + "/current").c_str()) != 0) {
        ::unlink(link.c_str());
        return "The new version could not be selected.";
    }
    // The switch has already taken effect here, so a failed sync is not reported as an error.
    int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return std::nullopt;
}

} // namespace ostrel
