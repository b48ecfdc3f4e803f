/*
 * Turns property-list bytes into an owned tree of values and offers typed lookups on it. Parsing
 * runs in a fixed order: size checks, a structural scan of the raw bytes, the plist library, and
 * then a converter that copies the library's tree node by node under its own depth and value
 * limits. The scan has to come before the library, which does its work before the converter can
 * count anything. Lookups report a missing key and a value of another type in the same way, with a
 * null pointer or an empty optional.
 */
#include "OstrelPlatform/PropertyList.hpp"

#include "PropertyListScan.hpp"

#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace ostrel::platform {

// An index past the end throws std::out_of_range.
const PropertyList& PropertyDictionary::valueAt(std::size_t index) const {
    return values_.at(index);
}

// A linear search in insertion order. The pointer refers into the dictionary's own storage, so
// adding an entry may invalidate it.
const PropertyList* PropertyDictionary::find(std::string_view key) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) {
            return &values_[i];
        }
    }
    return nullptr;
}

// Replaces the value of a known key in place and otherwise appends, which keeps the keys unique
// and the two vectors equally long, with the same index for a key and its value.
void PropertyDictionary::set(std::string key, PropertyList value) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == key) {
            values_[i] = std::move(value);
            return;
        }
    }
    keys_.push_back(std::move(key));
    values_.push_back(std::move(value));
}

// Order does not matter. With equal sizes and unique keys, finding each entry of one side in the
// other is enough, so no second pass is needed.
bool operator==(const PropertyDictionary& a, const PropertyDictionary& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const PropertyList* other = b.find(a.keyAt(i));
        if (other == nullptr || !(*other == a.valueAt(i))) {
            return false;
        }
    }
    return true;
}

bool operator==(const PropertyList& a, const PropertyList& b) {
    return a.value_ == b.value_;
}

std::optional<std::int64_t> PropertyList::asInt64() const {
    const PropertyInteger* integer = asInteger();
    // The flag marks values above the signed range; their bits would read as negative numbers
    // here.
    if (integer == nullptr || integer->isUnsigned) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(integer->bits);
}

std::optional<std::uint64_t> PropertyList::asUInt64() const {
    const PropertyInteger* integer = asInteger();
    // Without the flag the bits are two's complement, so -1 is refused here instead of turning
    // into 18446744073709551615.
    if (integer == nullptr || (!integer->isUnsigned && static_cast<std::int64_t>(integer->bits) < 0)) {
        return std::nullopt;
    }
    return integer->bits;
}

const PropertyList* PropertyList::value(std::string_view key) const {
    const PropertyDictionary* dictionary = asDictionary();
    return dictionary == nullptr ? nullptr : dictionary->find(key);
}

std::optional<std::string> PropertyList::string(std::string_view key) const {
    const PropertyList* found = value(key);
    if (found == nullptr || found->asString() == nullptr) {
        return std::nullopt;
    }
    return *found->asString();
}

// All or nothing: one item that is not a string makes the whole result empty, while an empty array
// gives an empty vector.
std::optional<std::vector<std::string>> PropertyList::strings(std::string_view key) const {
    const PropertyList* found = value(key);
    if (found == nullptr || found->asArray() == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    texts.reserve(found->asArray()->size());
    for (const PropertyList& item : *found->asArray()) {
        if (item.asString() == nullptr) {
            return std::nullopt;
        }
        texts.push_back(*item.asString());
    }
    return texts;
}

namespace {

// Frees a whole node tree, so it belongs on the root alone; child nodes are borrowed from it.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

// For the key copies and iterators that the library allocates with malloc and leaves to its
// caller.
struct CFree {
    void operator()(void* memory) const { std::free(memory); }
};

// The lowest value with the top bit set, 9223372036854775808, one above the largest signed 64-bit
// integer.
constexpr std::uint64_t signedTop = std::uint64_t{1} << 63;

// Markup that might open elements for the library although it reads as a comment or a quoted value
// here: a few thousand such levels stay far below what the library's recursion can hold, and leave
// room for documents with long commented-out parts.
constexpr std::size_t xmlHiddenOpenings = 4096;

// The library keeps integers as 64 bits plus a width that tells an unsigned value above the signed
// range from a negative one; only its writer shows that width, so an integer with the top bit set
// is told by how the writer prints it.
bool printsAsUnsigned(plist_t node) {
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // Without any output the integer is treated as signed.
    if (xml == nullptr) {
        return false;
    }
    std::string_view text(xml, length);
    // With all 64 bits set, the writer prints either "-1" or "18446744073709551615"; the minus
    // sign decides.
    bool isUnsigned = text.find("<integer>-") == std::string_view::npos;
    plist_to_xml_free(xml);
    return isUnsigned;
}

// Copies a library tree into PropertyList values. The value count runs across the whole recursion,
// so one converter serves one document.
class Converter {
public:
    explicit Converter(const PropertyListLimits& limits) : limits_(limits) {}

    std::optional<PropertyList> convert(plist_t node, int depth) {
        // Containers count as values too, dictionary keys do not. An array of three strings adds
        // four to the count and reaches depth 2 when it is the root.
        if (node == nullptr || depth > limits_.maxDepth || ++values_ > limits_.maxValues) {
            return std::nullopt;
        }
        switch (plist_get_node_type(node)) {
        case PLIST_DICT:
            return dictionary(node, depth);
        case PLIST_ARRAY:
            return array(node, depth);
        case PLIST_STRING: {
            std::uint64_t length = 0;
            // This pointer is borrowed from the node, so the text is copied and nothing is freed,
            // unlike the key below, which the library hands over as an allocated copy.
            const char* text = plist_get_string_ptr(node, &length);
            return PropertyList(text == nullptr ? std::string() : std::string(text, length));
        }
        case PLIST_KEY: {
            char* key = nullptr;
            plist_get_key_val(node, &key);
            std::unique_ptr<char, CFree> owned(key);
            return PropertyList(key == nullptr ? std::string() : std::string(key));
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            PropertyData data;
            if (bytes != nullptr && length > 0) {
                auto begin = reinterpret_cast<const std::uint8_t*>(bytes);
                data.assign(begin, begin + length);
            }
            return PropertyList(std::move(data));
        }
        case PLIST_UINT: {
            std::uint64_t bits = 0;
            plist_get_uint_val(node, &bits);
            // Below the top bit both readings agree, so the costly print runs only for values
            // where the sign is in doubt.
            return PropertyList(PropertyInteger{bits, bits >= signedTop && printsAsUnsigned(node)});
        }
        case PLIST_REAL: {
            double real = 0;
            plist_get_real_val(node, &real);
            return PropertyList(real);
        }
        case PLIST_BOOLEAN: {
            std::uint8_t boolean = 0;
            plist_get_bool_val(node, &boolean);
            return PropertyList(boolean != 0);
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0;
            std::int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            // The library counts from the same reference date, with the fraction apart: 10 seconds
            // and 500000 microseconds become 10.5.
            return PropertyList(Date::sinceReferenceDate(static_cast<double>(seconds) +
                                                         static_cast<double>(microseconds) / 1e6));
        }
        case PLIST_UID: {
            // What a keyed archive's reference reads as elsewhere: a dictionary with one key.
            std::uint64_t uid = 0;
            plist_get_uid_val(node, &uid);
            PropertyDictionary reference;
            reference.set("CF$UID", PropertyList(PropertyInteger{uid, uid >= signedTop}));
            return PropertyList(std::move(reference));
        }
        default:
            return std::nullopt;
        }
    }

private:
    std::optional<PropertyList> dictionary(plist_t node, int depth) {
        PropertyDictionary result;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (iterator == nullptr) {
            return std::nullopt;
        }
        std::unique_ptr<void, CFree> ownedIterator(iterator);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            // Takes ownership before any of the exits below, so the key is freed on each of them.
            std::unique_ptr<char, CFree> ownedKey(key);
            // The library signals the end of the dictionary with a null item.
            if (item == nullptr) {
                break;
            }
            if (key == nullptr) {
                return std::nullopt;
            }
            auto value = convert(item, depth + 1);
            if (!value) {
                return std::nullopt;
            }
            // If a key comes up again, the later value replaces the earlier one.
            result.set(std::string(key), std::move(*value));
        }
        return PropertyList(std::move(result));
    }

    std::optional<PropertyList> array(plist_t node, int depth) {
        PropertyArray result;
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        if (iterator == nullptr) {
            return std::nullopt;
        }
        std::unique_ptr<void, CFree> ownedIterator(iterator);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, iterator, &item);
            if (item == nullptr) {
                break;
            }
            auto value = convert(item, depth + 1);
            if (!value) {
                // A failure in any child gives up the whole document; no partial tree is returned.
                return std::nullopt;
            }
            result.push_back(std::move(*value));
        }
        return PropertyList(std::move(result));
    }

    // Held by reference, so the limits have to outlive the converter.
    const PropertyListLimits& limits_;
    std::size_t values_ = 0;
};

} // namespace

std::optional<PropertyList> PropertyList::parse(std::string_view bytes,
                                                const PropertyListLimits& limits) noexcept {
    // The function is noexcept, so exceptions such as a failed allocation have to end here as an
    // empty result.
    try {
        if (bytes.empty() || bytes.size() > limits.maxBytes ||
            bytes.size() > std::numeric_limits<std::uint32_t>::max() || limits.maxDepth < 1) {
            return std::nullopt;
        }
        // A copy ends in a terminating zero, whatever the parser expects past the end.
        std::string copy(bytes);
        // Cannot truncate, because larger sizes were refused above.
        auto length = static_cast<std::uint32_t>(copy.size());
        // The depth is at least 1 by now; a negative one would become a huge bound in this cast.
        auto depth = static_cast<std::size_t>(limits.maxDepth);
        if (plist_is_binary(copy.data(), length) != 0) {
            if (!detail::binaryStructureWithin(copy, depth, limits.maxValues)) {
                return std::nullopt;
            }
        } else if (!detail::xmlNestingWithin(copy, depth + 2,
                                             xmlHiddenOpenings)) { // the plist element and a leaf
            return std::nullopt;
        }
        plist_t root = nullptr;
        plist_from_memory(copy.data(), length, &root);
        // Owns the library's tree until the return. The converter has copied everything it needs
        // by then.
        PlistHandle handle(root);
        if (root == nullptr) {
            return std::nullopt;
        }
        Converter converter(limits);
        // The root counts as depth 1, so a limit of 1 admits a scalar or an empty container but no
        // child.
        return converter.convert(root, 1);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace ostrel::platform
