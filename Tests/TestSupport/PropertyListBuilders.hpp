#pragma once

// Property lists written for tests: flat dictionaries of texts in XML or binary, and launch agents'
// lists written by the property-list library.

#include <cstdint>
#include <cstdlib>
#include <plist/plist.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing {

/// Top-level text keys and values of a property list, in order.
using PlistEntries = std::vector<std::pair<std::string, std::string>>;

inline std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

inline std::string xmlPlist(const PlistEntries& entries) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : entries) {
        xml += "\t<key>" + xmlEscaped(key) + "</key>\n\t<string>" + xmlEscaped(value) + "</string>\n";
    }
    return xml + "</dict>\n</plist>\n";
}

/// The same dictionary in the binary format, written by the property-list library.
inline std::string binaryPlist(const PlistEntries& entries) {
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : entries) {
        plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str()));
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    plist_free(dict);
    if (bytes == nullptr) {
        throw std::runtime_error("plist_to_bin failed");
    }
    std::string out(bytes, length);
    std::free(bytes);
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
