/*
 * Builds sample values in memory for tests: a stamp, an application and a candidate item. The
 * application and candidate builders take their stamps from the stamp builder with different inode
 * numbers, so an application, its info file, a tree root and a parent folder compare as different
 * entries on one device.
 */
#pragma once

#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <string>
#include <sys/stat.h>

namespace ostrel::testing {

// Times, size and device are fixed, so two stamps of one mode differ only by inode. The default
// mode is a folder with permissions 0755.
inline KeltoStamp makeStamp(std::uint64_t inode, std::uint16_t mode = S_IFDIR | 0755) {
    KeltoStamp stamp;
    stamp.device = 42;
    stamp.inode = inode;
    stamp.mode = mode;
    stamp.size = 96;
    stamp.msec = 1'700'000'000;
    stamp.mnsec = 5;
    stamp.csec = 1'700'000'001;
    stamp.cnsec = 6;
    return stamp;
}

inline KeltoApplication makeApplication(const std::string& path = "/Applications/Sample.app",
                                        const std::string& identifier = "com.example.sample") {
    KeltoApplication app;
    app.url = Url::file(path);
    app.name = "Sample";
    app.identifier = identifier;
    app.version = "1.0";
    app.stamp = makeStamp(100);
    app.infoStamp = makeStamp(101, S_IFREG | 0644);
    app.signature = "c2lnbmF0dXJl";
    app.groups = {"group.com.example.sample"};
    return app;
}

/// A selectable, exclusive, fingerprinted item at the path.
inline KeltoCandidate makeCandidate(const std::string& path, bool selectable = true) {
    KeltoCandidate item;
    item.id = Uuid::random();
    item.url = Url::file(path);
    item.appName = "Sample";
    item.category = KeltoCategory::cache;
    item.selectable = selectable;
    // A reason is given only when the item cannot be selected.
    item.reason = selectable ? "" : "Kept for safety";
    item.ownership = KeltoOwnership::exclusive;
    item.tree = KeltoTree{makeStamp(200), std::string(64, 'a'), 10, false};
    item.parent = makeStamp(199);
    return item;
}

} // namespace ostrel::testing
