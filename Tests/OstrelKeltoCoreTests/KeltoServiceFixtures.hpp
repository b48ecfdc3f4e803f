#pragma once

#include "KeltoFixtures.hpp"
#include "KeltoInspectFixtures.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"
#include "Reviews/Reviews.hpp"
#include "Service/Mover.hpp"
#include "TestSupport/FakePlatform.hpp"
#include "TestSupport/ServiceHome.hpp"
#include "TestSupport/TempDir.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrel {

/// Reaches the service's private seams from the tests.
class KeltoServiceTesting {
public:
    /// Fingerprints `folder` through `candidate` while holding the `changing` flag, as an execution
    /// re-validating an item does; the suspension hook sees the flag set.
    static KeltoCandidate captureWhileChanging(KeltoService& service, const Url& folder) {
        KeltoService::Lock lock(service.executor_);
        auto guard = service.beginChanging(KeltoFailureKind::busy);
        return service.reviews_->candidate(folder, KeltoCategory::cache, {}, StorageCancellation::never());
    }
    /// Tries to take the `changing` flag as a second run would; gives the refusal, or nothing.
    static std::optional<std::string> tryChanging(KeltoService& service) {
        KeltoService::Lock lock(service.executor_);
        try {
            auto guard = service.beginChanging(KeltoFailureKind::busy);
        } catch (const KeltoFailure& failure) {
            return failure.what();
        }
        return std::nullopt;
    }
    /// Runs `during` with the flag set and the executor released, as while a run is suspended.
    static void whileChanging(KeltoService& service, const std::function<void()>& during) {
        KeltoService::Lock lock(service.executor_);
        auto guard = service.beginChanging(KeltoFailureKind::busy);
        // Taken again before the guard clears the flag, however `during` ends.
        platform::MutexUnlock released(service.executor_);
        during();
    }
    static Url moveToTrash(KeltoService& service, const Url& item) {
        KeltoService::Lock lock(service.executor_);
        return service.mover_->moveToTrash(item, item);
    }
    /// Makes `review` the pending review as it stands, without the overlap rule of storing.
    static void setReview(KeltoService& service, KeltoReview review) {
        KeltoService::Lock lock(service.executor_);
        service.review_ = std::move(review);
    }
};

namespace testing {

/// The sentence of the `KeltoFailure` that `run` throws, "(no failure)" when it returns, or a
/// description of another error.
inline std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const KeltoFailure& failure) {
        return failure.what();
    } catch (const std::exception& other) {
        return std::string("(other error) ") + other.what();
    }
    return "(no failure)";
}

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!text.empty()) {
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    }
    std::fclose(file);
}

/// Whether a recorded system call's argument holds `part`; a part ending in "$" must end it.
inline bool argumentMatches(const std::string& argument, const std::string& part) {
    if (!part.empty() && part.back() == '$') {
        const std::string tail = part.substr(0, part.size() - 1);
        return argument.size() >= tail.size() &&
               argument.compare(argument.size() - tail.size(), tail.size(), tail) == 0;
    }
    return argument.find(part) != std::string::npos;
}

/// Creates the files "f0", "f1", … up to `count` in an existing folder, quickly: empty, or one
/// logical byte each with `withData`. Existing files are left as they are.
inline void fillFolder(const std::string& folder, int count, const std::string& prefix = "f",
                       bool withData = false) {
    for (int i = 0; i < count; ++i) {
        std::string path = folder + "/" + prefix + std::to_string(i);
        int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        ASSERT_GE(fd, 0) << path;
        if (withData) {
            ASSERT_EQ(::ftruncate(fd, 1), 0); // a logical byte without a block to write back
        }
        ::close(fd);
    }
}

/// The contents of a regular file; empty for anything else (a FIFO is never opened).
inline std::string readText(const std::string& path) {
    std::string out;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return out;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return out;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        out.append(buffer, got);
    }
    std::fclose(file);
    return out;
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

/// Writes an application bundle "<root>/<relative>" whose "Contents/Info.plist" names the
/// identifier and the name; returns its path.
inline std::string makeBundle(const std::string& root, const std::string& relative,
                              const std::string& identifier, const std::string& name = {}) {
    std::string bundle = root + "/" + relative;
    PlistEntries entries = {{"CFBundleIdentifier", identifier}, {"CFBundleShortVersionString", "1.0"}};
    if (!name.empty()) {
        entries.push_back({"CFBundleName", name});
    }
    writeText(bundle + "/Contents/Info.plist", xmlPlist(entries));
    return bundle;
}

/// The minimal Steam launcher layout at `bundle`.
inline void makeSteamShortcut(const std::string& bundle, const std::string& game = "440") {
    writeText(bundle + "/Contents/Info.plist", xmlPlist({{"CFBundleExecutable", "run.sh"},
                                                         {"CFBundleIconFile", "shortcut.icns"},
                                                         {"CFBundleInfoDictionaryVersion", "1.0"},
                                                         {"CFBundlePackageType", "APPL"},
                                                         {"CFBundleSignature", "????"},
                                                         {"CFBundleVersion", "1.0"}}));
    writeText(bundle + "/Contents/MacOS/run.sh",
              "#!/bin/bash\n# autogenerated file - do not edit\nopen steam://run/" + game + "\n");
    writeText(bundle + "/Contents/Resources/shortcut.icns", "icns");
}

/// A journal record for the tests, distinct by its number.
inline KeltoRecord makeRecord(int number, const std::string& name = "Sample") {
    KeltoRecord record;
    record.id = Uuid::random();
    record.operationID = Uuid::random();
    record.originalURL = Url::file("/home/user/Library/Caches/com.example.item" + std::to_string(number));
    record.appName = name;
    record.category = KeltoCategory::cache;
    record.bytes = static_cast<std::uint64_t>(number) * 1000;
    record.created = Date::sinceReferenceDate(700'000'000.5 + number);
    record.state = KeltoRecordState::trashed;
    record.message = "Moved to Trash. Space is released only when Trash is emptied separately.";
    record.trashURL =
        Url::file("/home/user/.local/share/Trash/files/com.example.item" + std::to_string(number));
    record.stagedURL = Url::file("/home/user/Library/Application Support/OstrelKelto/Staging/X/item");
    record.originalParent = makeStamp(10 + static_cast<std::uint64_t>(number));
    record.tree =
        KeltoTree{makeStamp(20 + static_cast<std::uint64_t>(number)), std::string(64, 'b'), 1000, false};
    return record;
}

} // namespace testing
} // namespace ostrel
