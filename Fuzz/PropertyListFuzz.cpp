// Property lists come from application bundles and signatures: parsing any bytes must never crash,
// and whatever parses stays within the nesting bound.
#include "OstrelPlatform/PropertyList.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using ostrel::platform::PropertyList;

namespace {

// Recurses through dictionaries and arrays and returns the deepest level reached, counting the
// root as depth 1. A root array holding one string gives 2, and a scalar returns its own depth.
int walk(const PropertyList& value, int depth) {
    if (depth > ostrel::platform::PropertyListLimits{}.maxDepth) {
        std::abort();
    }
    int deepest = depth;
    if (const auto* dictionary = value.asDictionary()) {
        for (std::size_t i = 0; i < dictionary->size(); ++i) {
            // Addresses are compared, not values, so a repeated key is caught even when both of
            // its entries hold equal values.
            if (dictionary->find(dictionary->keyAt(i)) != &dictionary->valueAt(i)) {
                std::abort(); // keys are unique
            }
            deepest = std::max(deepest, walk(dictionary->valueAt(i), depth + 1));
        }
        (void)value.string("CFBundleExecutable");
        (void)value.strings("com.apple.security.application-groups");
    } else if (const auto* array = value.asArray()) {
        for (const auto& item : *array) {
            deepest = std::max(deepest, walk(item, depth + 1));
        }
    } else {
        (void)value.asInt64();
        (void)value.asUInt64();
        (void)value.asReal();
        (void)value.asDate();
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto parsed = PropertyList::parse(bytes)) {
        walk(*parsed, 1);
        // Copying and then destroying the parsed value runs its copy constructor and destructor
        // over nested content too, not only the parser.
        PropertyList copy = *parsed;
        (void)copy;
    }
    return 0;
}
