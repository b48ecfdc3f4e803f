#pragma once

// A temporary home with items to move, and the means to find out where every item really is.

#include "KeltoServiceFixtures.hpp"
#include "OstrelPlatform/Trash.hpp"
#include "Service/KeltoJournal.hpp"
#include "TestSupport/FaultInjection.hpp"
#include "TestSupport/MachOBuilder.hpp"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <vector>

namespace ostrel::testing {

/// A service whose process snapshot, signatures and groups come from `platform`, with the real
/// Trash at the scope's location through `calls` unless `trash` is given. With `realSignatures`
/// the embedded code signatures of the bundles are read (so a bundle keeps its signature when it
/// moves).
inline std::unique_ptr<KeltoService>
movingService(const FakePlatform& platform, const KeltoScope& scope,
              std::shared_ptr<const platform::SystemCalls> calls = nullptr,
              KeltoService::TrashMove trash = {}, bool realSignatures = false) {
    KeltoService::Signature signature;
    KeltoService::Groups groups;
    if (!realSignatures) {
        signature = platform.signatures();
        groups = platform.groups();
    }
    return std::make_unique<KeltoService>(scope, platform.activity(), std::move(signature), std::move(groups),
                                          std::move(trash),
                                          calls ? std::move(calls) : platform::SystemCalls::system());
}

/// The real system with `fsync` answered at once: the sweeps end processes and fail calls, but never
/// lose power, so the page cache is as good as the disk for them and thousands of runs stay quick.
/// The injector still records and fails every flush.
inline std::shared_ptr<const platform::SystemCalls> quickDisk() {
    static const std::shared_ptr<const platform::SystemCalls> calls = [] {
        platform::SystemCalls table = platform::SystemCalls::real();
        table.fsync = [](int) { return 0; };
        return std::make_shared<const platform::SystemCalls>(std::move(table));
    }();
    return calls;
}

/// The device and inode of an entry.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};

inline std::optional<Identity> identityOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

enum class Place { nowhere, original, staging, trash };

inline const char* placeName(Place place) {
    switch (place) {
    case Place::nowhere:
        return "nowhere";
    case Place::original:
        return "original";
    case Place::staging:
        return "staging";
    case Place::trash:
        return "trash";
    }
    return "?";
}

/// Where one item is: how many of the places hold it, the last one found and its path there.
struct Whereabouts {
    int count = 0;
    Place place = Place::nowhere;
    std::string path;
};

/// Looks for the entry with `identity` at its original path, in every staging folder of the
/// state folder and in the Trash's "files".
inline Whereabouts locate(const ServiceHome& home, const std::string& original, const Identity& identity) {
    Whereabouts where;
    auto consider = [&](const std::string& path, Place place) {
        if (identityOf(path) == identity) {
            ++where.count;
            where.place = place;
            where.path = path;
        }
    };
    consider(original, Place::original);
    const std::string staging = home.state + "/Staging";
    for (const std::string& folder : namesIn(staging)) {
        for (const std::string& name : namesIn(staging + "/" + folder)) {
            consider(staging + "/" + folder + "/" + name, Place::staging);
        }
    }
    for (const std::string& name : namesIn(home.trash + "/files")) {
        consider(home.trash + "/files/" + name, Place::trash);
    }
    return where;
}

/// The Trash information files whose item is not in the Trash.
inline std::vector<std::string> orphanTrashInfo(const ServiceHome& home) {
    std::vector<std::string> orphans;
    const std::string suffix = ".trashinfo";
    for (const std::string& name : namesIn(home.trash + "/info")) {
        const bool info = name.size() > suffix.size() && name.ends_with(suffix);
        if (!info || !exists(home.trash + "/files/" + name.substr(0, name.size() - suffix.size()))) {
            orphans.push_back(name);
        }
    }
    return orphans;
}

/// The records of the journal on disk; throws `KeltoFailure` when it does not decode.
inline std::vector<KeltoRecord> journalOnDisk(const ServiceHome& home) {
    if (!exists(home.journal())) {
        return {};
    }
    return KeltoJournal::read(readText(home.journal())).records;
}

/// Whether a record's state says where the item is; empty when it does, else what is wrong.
inline std::string recordTruth(const KeltoRecord& record, const Whereabouts& where) {
    auto wrong = [&](const std::string& expected) {
        return std::string(rawValue(record.state)) + " (" + record.message + ") but the item is " +
               placeName(where.place) + (where.path.empty() ? "" : " at " + where.path) + ", expected " +
               expected;
    };
    switch (record.state) {
    case KeltoRecordState::prepared:
    case KeltoRecordState::failed:
    case KeltoRecordState::restored:
        return where.place == Place::original ? "" : wrong("original");
    case KeltoRecordState::staged:
        return where.place == Place::staging && where.path == record.stagedURL.path() ? "" : wrong("staging");
    case KeltoRecordState::trashed:
        return where.place == Place::trash && record.trashURL && where.path == record.trashURL->path()
                   ? ""
                   : wrong("trash at its location");
    case KeltoRecordState::needsAttention:
        if (where.place != Place::trash) {
            return wrong("trash");
        }
        return !record.trashURL || where.path == record.trashURL->path() ? ""
                                                                         : wrong("trash at its location");
    }
    return "unknown state";
}

/// One line per entry below (and including) `root`, sorted: relative path, type and mode, size,
/// modification time and contents (a link's target). Times of status changes are left out, as a
/// move changes them.
inline std::string treeListing(const std::string& root) {
    std::vector<std::string> lines;
    std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& path,
                                                                           const std::string& relative) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            lines.push_back(relative + " missing");
            return;
        }
        std::ostringstream line;
        line << relative << " mode=" << std::oct << st.st_mode << std::dec << " size=" << st.st_size
             << " mtime=" << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
        if (S_ISREG(st.st_mode)) {
            line << " data=" << readText(path);
        } else if (S_ISLNK(st.st_mode)) {
            line << " target=" << std::filesystem::read_symlink(path).string();
        }
        lines.push_back(line.str());
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& name : namesIn(path)) {
                walk(path + "/" + name, relative + "/" + name);
            }
        }
    };
    walk(root, ".");
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

/// Sets a file's modification time to a fixed second, so that listings compare exactly.
inline void setModified(const std::string& path, std::int64_t seconds, long nanoseconds = 0) {
    struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                {static_cast<time_t>(seconds), nanoseconds}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

/// An application bundle "<root>/<name>" whose executable carries a valid ad hoc signature for
/// the identifier, bound to its "Contents/Info.plist"; the signature moves with the bundle.
inline std::string signedBundle(const std::string& root, const std::string& name,
                                const std::string& identifier) {
    const std::string info = xmlPlist(toolEntries(identifier));
    macho::SignatureOptions options;
    options.identifier = identifier;
    options.flags = 0x2;
    options.infoPlist = info;
    const macho::BuiltImage image = macho::buildImage(options);
    const std::string bundle = root + "/" + name;
    writeText(bundle + "/Contents/Info.plist", info);
    writeText(bundle + "/Contents/MacOS/Tool", image.bytes);
    return bundle;
}

/// The only staging folder of a home's state folder, or empty when there is not exactly one.
inline std::string onlyStagingFolder(const ServiceHome& home) {
    const auto folders = namesIn(home.state + "/Staging");
    return folders.size() == 1 ? home.state + "/Staging/" + folders.front() : std::string();
}

/// A file or folder planted where a move might put something; it must never be touched.
struct Planted {
    std::string path;
    Identity identity;
    std::string contents;

    bool untouched() const { return identityOf(path) == identity && readText(path) == contents; }
};

inline Planted plant(const std::string& path, const std::string& contents) {
    writeText(path, contents);
    return {path, *identityOf(path), contents};
}

/// A home with three items of one application and one project: the cache folder
/// "Library/Caches/com.example.alpha" (with a sub-folder), the log file "Library/Logs/com.example.alpha"
/// and the project folder "Projects/app/.build", and entries planted at the names the Trash would
/// give them first.
struct MovingHome {
    ServiceHome place;
    FakePlatform platform;
    std::string library = place.home + "/Library";
    std::string app;
    std::string cache = library + "/Caches/com.example.alpha";
    std::string log = library + "/Logs/com.example.alpha";
    std::string project = place.home + "/Projects/app";
    std::string build = project + "/.build";
    std::vector<Planted> planted;

    struct Item {
        std::string path;
        Identity identity;
    };
    std::vector<Item> items;

    MovingHome() {
        app = makeBundle(place.applications, "Alpha.app", "com.example.alpha", "Alpha");
        platform.sign(app);
        writeText(cache + "/index.db", "cache index");
        writeText(cache + "/blobs/1", "first blob");
        writeText(cache + "/blobs/2", "second");
        writeText(log, "2026-01-01 started\n");
        writeText(project + "/Package.swift", "// swift-tools-version:5.9\n");
        writeText(build + "/debug/app.o", "object code");
        writeText(build + "/debug/app", "binary");
        for (const std::string& path : {cache, log, build}) {
            items.push_back({path, *identityOf(path)});
        }
        // The names the Trash would take first are taken.
        planted.push_back(plant(place.trash + "/files/com.example.alpha", "planted in the Trash"));
        planted.push_back(
            plant(place.trash + "/info/com.example.alpha.trashinfo",
                  "[Trash Info]\nPath=/elsewhere/com.example.alpha\nDeletionDate=2026-01-01T00:00:00\n"));
        planted.push_back(plant(place.trash + "/files/.build", "planted build"));
        planted.push_back(plant(place.trash + "/info/.build.trashinfo",
                                "[Trash Info]\nPath=/elsewhere/.build\nDeletionDate=2026-01-01T00:00:00\n"));
    }

    /// The review of the three items, stored as the service's pending review.
    KeltoReview review(KeltoService& kelto) {
        const StorageCancellation& never = StorageCancellation::never();
        const KeltoCatalog catalog = kelto.applications(false, never);
        std::optional<KeltoApplication> owner;
        for (const KeltoApplication& application : catalog.applications) {
            if (application.url.path() == app) {
                owner = application;
            }
        }
        EXPECT_TRUE(owner);
        std::vector<KeltoCandidate> candidates = {
            KeltoService::classify(kelto.candidate(Url::file(cache), owner, KeltoCategory::cache,
                                                   std::nullopt, std::nullopt, std::nullopt, never),
                                   owner, catalog),
            KeltoService::classify(kelto.candidate(Url::file(log), owner, KeltoCategory::log, std::nullopt,
                                                   std::nullopt, std::nullopt, never),
                                   owner, catalog),
            kelto.candidate(Url::file(build), std::nullopt, KeltoCategory::developer, Url::file(project),
                            std::nullopt, std::nullopt, never)};
        for (const KeltoCandidate& candidate : candidates) {
            EXPECT_TRUE(candidate.selectable) << candidate.url.path() << ": " << candidate.reason;
            EXPECT_EQ(candidate.ownership, KeltoOwnership::exclusive) << candidate.url.path();
        }
        return kelto.saveReview("Moves", candidates, false, never);
    }

    static std::set<Uuid> everything(const KeltoReview& review) {
        std::set<Uuid> ids;
        for (const KeltoCandidate& item : review.items) {
            ids.insert(item.id);
        }
        return ids;
    }

    /// Every way in which the home breaks a promise, one line each; empty when none does.
    /// `settled`: the records were settled by `history()`, so none is prepared. `unsettled`: a run
    /// threw, and its prepared or staged records may be behind until `history()` settles them.
    std::vector<std::string> broken(bool settled, bool unsettled = false) const {
        std::vector<std::string> problems;
        std::vector<KeltoRecord> journal;
        try {
            journal = journalOnDisk(place);
        } catch (const std::exception& error) {
            problems.push_back(std::string("journal does not decode: ") + error.what());
        }
        for (const Item& item : items) {
            const Whereabouts where = locate(place, item.path, item.identity);
            if (where.count != 1) {
                problems.push_back(item.path + " found in " + std::to_string(where.count) + " places");
                continue;
            }
            const KeltoRecord* last = nullptr;
            for (const KeltoRecord& record : journal) {
                if (record.originalURL.path() == item.path) {
                    last = &record;
                }
            }
            if (!last) {
                if (where.place != Place::original) {
                    problems.push_back(item.path + " has no record but is " + placeName(where.place));
                }
                continue;
            }
            if (settled && last->state == KeltoRecordState::prepared) {
                problems.push_back(item.path + " is still prepared after history");
            }
            const bool pending =
                last->state == KeltoRecordState::prepared || last->state == KeltoRecordState::staged;
            if (unsettled && pending) {
                continue;
            }
            if (std::string truth = recordTruth(*last, where); !truth.empty()) {
                problems.push_back(item.path + ": " + truth);
            }
        }
        for (const Planted& entry : planted) {
            if (!entry.untouched()) {
                problems.push_back(entry.path + " was touched");
            }
        }
        if (settled) {
            for (const std::string& orphan : orphanTrashInfo(place)) {
                problems.push_back("Trash information without its item: " + orphan);
            }
        }
        return problems;
    }
};

inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

} // namespace ostrel::testing
