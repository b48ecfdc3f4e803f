#pragma once

// Rows of review items and launch-agent property lists for the association, uninstall and
// leftover tests.

#include "KeltoServiceFixtures.hpp"

#include <cstdlib>
#include <ostream>
#include <plist/plist.h>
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

/// The keys of a launch agent's property list; empty ones are left out.
struct AgentKeys {
    std::string label = {};
    std::string program = {};
    std::vector<std::string> arguments = {};
    std::vector<std::string> associated = {}; // written as a list
    std::string associatedText = {};          // written as a single text
};

/// A launch agent's property list, XML or binary, written by the property-list library.
inline std::string agentPlist(const AgentKeys& keys, bool binary = false) {
    plist_t dict = plist_new_dict();
    if (!keys.label.empty()) {
        plist_dict_set_item(dict, "Label", plist_new_string(keys.label.c_str()));
    }
    if (!keys.program.empty()) {
        plist_dict_set_item(dict, "Program", plist_new_string(keys.program.c_str()));
    }
    const auto list = [](const std::vector<std::string>& texts) {
        plist_t array = plist_new_array();
        for (const std::string& text : texts) {
            plist_array_append_item(array, plist_new_string(text.c_str()));
        }
        return array;
    };
    if (!keys.arguments.empty()) {
        plist_dict_set_item(dict, "ProgramArguments", list(keys.arguments));
    }
    if (!keys.associated.empty()) {
        plist_dict_set_item(dict, "AssociatedBundleIdentifiers", list(keys.associated));
    }
    if (!keys.associatedText.empty()) {
        plist_dict_set_item(dict, "AssociatedBundleIdentifiers",
                            plist_new_string(keys.associatedText.c_str()));
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary) {
        plist_to_bin(dict, &bytes, &length);
    } else {
        plist_to_xml(dict, &bytes, &length);
    }
    plist_free(dict);
    if (bytes == nullptr) {
        throw std::runtime_error("plist writing failed");
    }
    std::string out(bytes, length);
    std::free(bytes);
    return out;
}

/// An XML property list of exactly `size` bytes that declares `identifier`, padded with
/// white space inside its dictionary.
inline std::string paddedAgentPlist(const std::string& identifier, std::size_t size) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                             "\t<key>AssociatedBundleIdentifiers</key>\n\t<string>" +
                             identifier + "</string>\n";
    const std::string tail = "</dict>\n</plist>\n";
    if (head.size() + tail.size() > size) {
        throw std::runtime_error("too small for a property list");
    }
    return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

} // namespace ostrel::testing
