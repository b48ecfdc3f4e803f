#pragma once

#include "OstrelPlatform/Date.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel::platform {

class PropertyList;

/// The dictionary of a property list: text keys in the order the file gives them, each key once.
class PropertyDictionary {
public:
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    const std::string& keyAt(std::size_t index) const { return keys_.at(index); }
    const PropertyList& valueAt(std::size_t index) const;
    /// The value of a key, or null when the key is absent.
    const PropertyList* find(std::string_view key) const;
    /// Sets a key's value; a key already present keeps its place and takes the new value.
    void set(std::string key, PropertyList value);

private:
    std::vector<std::string> keys_;
    std::vector<PropertyList> values_;
};

using PropertyArray = std::vector<PropertyList>;
using PropertyData = std::vector<std::uint8_t>;

/// An integer of a property list. Files hold signed 64-bit values and unsigned ones above the signed
/// range; `isUnsigned` marks the latter, whose bits are the value itself.
struct PropertyInteger {
    std::uint64_t bits = 0;
    bool isUnsigned = false;
    friend bool operator==(const PropertyInteger&, const PropertyInteger&) = default;
};

/// Bounds that every parse applies before it builds anything.
struct PropertyListLimits {
    std::size_t maxBytes = 64u * 1024 * 1024;
    /// Nesting of dictionaries and lists; the top-level value is depth 1.
    int maxDepth = 128;
    /// Values in the whole tree, counting a shared value of a binary file once per use.
    std::size_t maxValues = 1u << 20;
};

/// One value of a property list (XML or binary), as an owned tree.
class PropertyList {
public:
    enum class Kind { dictionary, array, string, data, integer, real, boolean, date };

    /// Parses a whole property list from memory. Binary files begin with "bplist00"; anything else
    /// is read as XML. Nothing comes back for a malformed file or one beyond the limits; hostile
    /// input never crashes the parse.
    static std::optional<PropertyList> parse(std::string_view bytes,
                                             const PropertyListLimits& limits = {}) noexcept;

    PropertyList() : value_(false) {}
    PropertyList(PropertyDictionary value) : value_(std::move(value)) {}
    PropertyList(PropertyArray value) : value_(std::move(value)) {}
    PropertyList(std::string value) : value_(std::move(value)) {}
    PropertyList(const char* value) : value_(std::string(value)) {}
    PropertyList(PropertyData value) : value_(std::move(value)) {}
    PropertyList(PropertyInteger value) : value_(value) {}
    PropertyList(std::int64_t value) : value_(PropertyInteger{static_cast<std::uint64_t>(value), false}) {}
    PropertyList(int value) : PropertyList(static_cast<std::int64_t>(value)) {}
    PropertyList(double value) : value_(value) {}
    PropertyList(bool value) : value_(value) {}
    PropertyList(Date value) : value_(value) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }

    const PropertyDictionary* asDictionary() const { return std::get_if<PropertyDictionary>(&value_); }
    const PropertyArray* asArray() const { return std::get_if<PropertyArray>(&value_); }
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const PropertyData* asData() const { return std::get_if<PropertyData>(&value_); }
    const PropertyInteger* asInteger() const { return std::get_if<PropertyInteger>(&value_); }
    /// The integer when it fits a signed 64-bit value.
    std::optional<std::int64_t> asInt64() const;
    /// The integer when it is not negative.
    std::optional<std::uint64_t> asUInt64() const;
    std::optional<double> asReal() const { return held<double>(); }
    std::optional<bool> asBoolean() const { return held<bool>(); }
    std::optional<Date> asDate() const { return held<Date>(); }

    /// The value of a key of this dictionary; null when this is no dictionary or the key is absent.
    const PropertyList* value(std::string_view key) const;
    /// The text of a key of this dictionary, when it is present and is text.
    std::optional<std::string> string(std::string_view key) const;
    /// The texts of a key's list, when it is present and is a list that holds only texts.
    std::optional<std::vector<std::string>> strings(std::string_view key) const;

    friend bool operator==(const PropertyList&, const PropertyList&);

private:
    template <typename T> std::optional<T> held() const {
        const T* value = std::get_if<T>(&value_);
        return value == nullptr ? std::nullopt : std::optional<T>(*value);
    }

    // The order of the alternatives is the order of `Kind`.
    std::variant<PropertyDictionary, PropertyArray, std::string, PropertyData, PropertyInteger, double, bool,
                 Date>
        value_;
};

bool operator==(const PropertyDictionary&, const PropertyDictionary&);

} // namespace ostrel::platform
