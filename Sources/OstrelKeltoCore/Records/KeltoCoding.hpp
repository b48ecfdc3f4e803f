#pragma once

#include "OstrelKeltoCore/KeltoObservations.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/Date.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/Url.hpp"
#include "OstrelPlatform/Uuid.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stored coding of the cleanup records. Writers build `ordered_json` objects whose keys are the
// field names in field order: dates as seconds since 1 January 2001 (a double), URLs as "file://"
// texts with percent-encoded path bytes, UUIDs upper-case, enumerations by raw value, absent
// optionals left out. Every text is written as well-formed UTF-8 (ill-formed bytes become U+FFFD),
// so a name that is not UTF-8 can never make the JSON writer throw half-way through a save; paths
// are safe as they are, being percent-encoded.
//
// Readers are strict: a value of the wrong type, a number out of range for its field (a negative or
// fractional inode, a mode above 65535), an unknown raw value, a URL that is not a file URL or a
// missing required key throws `KeltoDecodingError`; unknown keys are ignored and an optional key
// may be absent or null. The callers (the journal, the observation store) turn that error into
// their own sentence.

namespace ostrel {

/// A stored document that does not decode. `what()` is a generic sentence; `detail()` names the
/// key and the fault ("records[3].tree.root.inode: expected an unsigned integer").
class KeltoDecodingError : public Error {
public:
    explicit KeltoDecodingError(std::string detail);
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

nlohmann::ordered_json encodeJson(const KeltoStamp& stamp);
nlohmann::ordered_json encodeJson(const KeltoTree& tree);
nlohmann::ordered_json encodeJson(const KeltoRecord& record);
nlohmann::ordered_json encodeJson(const KeltoObservedApp& app);
nlohmann::ordered_json encodeJson(const KeltoObservations& observations);
nlohmann::ordered_json encodeJson(const KeltoApplication& application);
nlohmann::ordered_json encodeJson(const KeltoCandidate& candidate);

/// The compact text of a document (no pretty printing, keys in the order built). Never throws on
/// text content.
std::string keltoJsonText(const nlohmann::ordered_json& document);

/// Parses a whole document; throws `KeltoDecodingError` for anything that is not one JSON value
/// (ill-formed UTF-8 inside strings included).
nlohmann::json keltoParseJson(std::string_view text);

KeltoStamp decodeStamp(const nlohmann::json& value, const std::string& context = "stamp");
KeltoTree decodeTree(const nlohmann::json& value, const std::string& context = "tree");
KeltoRecord decodeRecord(const nlohmann::json& value, const std::string& context = "record");
KeltoObservedApp decodeObservedApp(const nlohmann::json& value, const std::string& context = "app");
/// Decodes the document; whether its version is supported is the store's decision.
KeltoObservations decodeObservations(const nlohmann::json& value,
                                     const std::string& context = "observations");
KeltoApplication decodeApplication(const nlohmann::json& value, const std::string& context = "application");
KeltoCandidate decodeCandidate(const nlohmann::json& value, const std::string& context = "candidate");

/// Strict access to the members of one stored JSON object, for the readers of whole documents.
/// Every accessor throws `KeltoDecodingError` naming the key.
class KeltoJsonObject {
public:
    /// Throws unless the value is an object.
    KeltoJsonObject(const nlohmann::json& value, std::string context);

    /// The member, which must be present (null counts as present).
    const nlohmann::json& required(std::string_view key) const;
    /// The member, or nothing when it is absent or null.
    const nlohmann::json* optional(std::string_view key) const;
    /// The text naming a member in errors and in nested readers ("record.tree").
    std::string context(std::string_view key) const;

    std::string string(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::int64_t signed64(std::string_view key) const;
    std::uint64_t unsigned64(std::string_view key) const;
    std::uint32_t unsigned32(std::string_view key) const;
    std::uint16_t unsigned16(std::string_view key) const;
    Date date(std::string_view key) const;
    Uuid uuid(std::string_view key) const;
    /// A "file://" URL text.
    Url fileUrl(std::string_view key) const;
    std::optional<Url> optionalFileUrl(std::string_view key) const;
    std::vector<std::string> strings(std::string_view key) const;
    /// The member, which must be an array.
    const nlohmann::json& array(std::string_view key) const;
    template <class Enumeration> Enumeration enumeration(std::string_view key) const {
        std::string raw = string(key);
        if (auto value = fromRawValue<Enumeration>(raw)) {
            return *value;
        }
        fail(key, "unknown value \"" + raw + "\"");
    }

    [[noreturn]] void fail(std::string_view key, const std::string& fault) const;

private:
    const nlohmann::json& value_;
    std::string context_;
};

} // namespace ostrel
