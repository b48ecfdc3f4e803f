#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::testing {

/// A private temporary folder for one test, removed with everything in it afterwards. Its path is
/// link-free (the system temporary folder is resolved first).
class TempDir {
public:
    TempDir() {
        std::string base = std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
        std::string pattern = base + "/ostrel-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        // Make everything writable again so the removal cannot fail on a locked folder.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink(ignored) && it->is_directory(ignored)) {
                ::chmod(it->path().c_str(), 0700);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    /// Creates a folder and its parents below the temporary folder.
    std::string mkdir(const std::string& relative) const {
        std::string full = path_ + "/" + relative;
        std::filesystem::create_directories(full);
        return full;
    }
    /// Writes a file (parents created) with the given contents.
    std::string write(const std::string& relative, const std::string& contents = {}) const {
        std::string full = path_ + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out << contents;
        return full;
    }

private:
    std::string path_;
};

} // namespace ostrel::testing
