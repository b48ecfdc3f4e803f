#pragma once

// Rows of review items and launch-agent property lists for the association, uninstall and
// leftover tests.

#include "KeltoServiceFixtures.hpp"
#include "TestSupport/PropertyListBuilders.hpp"

#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel::testing {

/// What a review line shows, for comparing item lists as tables.
struct ItemRow {
    std::string path; // relative to the home's Library when inside it
    KeltoCategory category = KeltoCategory::cache;
    bool selectable = false;
    KeltoOwnership ownership = KeltoOwnership::uncertain;
    KeltoDataKind dataKind = KeltoDataKind::generated;
    std::string reason;

    friend bool operator==(const ItemRow&, const ItemRow&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ItemRow& row) {
        return out << "{" << row.path << ", " << rawValue(row.category) << ", "
                   << (row.selectable ? "selectable" : "kept") << ", " << rawValue(row.ownership) << ", "
                   << rawValue(row.dataKind) << ", \"" << row.reason << "\"}";
    }
};

inline std::vector<ItemRow> itemRows(const std::vector<KeltoCandidate>& items, const std::string& home) {
    const std::string library = home + "/Library/";
    std::vector<ItemRow> out;
    for (const KeltoCandidate& item : items) {
        std::string path = item.url.path();
        if (path.rfind(library, 0) == 0) {
            path = path.substr(library.size());
        }
        out.push_back({path, item.category, item.selectable, item.ownership, item.dataKind, item.reason});
    }
    return out;
}

} // namespace ostrel::testing
