// An application's Info.plist and a launcher shortcut's property list come from any bundle on
// disk. Their readers must never crash on any bytes, and what the metadata reader accepts must be
// a dictionary whose values the inspection can query.
#include "Inspection/KeltoLocation.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostrel;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto values = KeltoInspect::metadataValues(input)) {
        if (values->asDictionary() == nullptr) {
            std::abort();
        }
        for (const char* key : {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName",
                                "CFBundleShortVersionString", "CFBundleVersion", "CFBundleExecutable"}) {
            if (auto text = values->string(key)) {
                bool valid = KeltoInspect::validIdentifier(*text);
                if (valid != !KeltoLocation::exact(*text).empty()) {
                    std::abort();
                }
            }
        }
    }
    (void)KeltoInspect::steamShortcutPlist(input);
    return 0;
}
