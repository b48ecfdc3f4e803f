// The observation file is read back from disk, where anything may have been written. Its reader
// must never crash and never throw anything but its one sentence; every entry it accepts keeps the
// store's invariants, and an accepted document writes back to one that reads again the same.
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "Records/KeltoCoding.hpp"
#include "Service/KeltoObservationStore.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostrel;
    static const KeltoScope scope(
        Url::file("/home/u"), {Url::file("/Applications"), Url::file("/home/u/Applications")},
        Url::file("/home/u/Library/Application Support/OstrelKelto"),
        Url::file("/Applications/Ostrel Kelto.app"), Url::file("/home/u/.local/share/Trash"));
    std::string_view input(reinterpret_cast<const char*>(data), size);
    KeltoObservations document;
    try {
        document.apps = KeltoObservationStore::read(input, scope);
    } catch (const KeltoFailure& failure) {
        if (std::string_view(failure.what()) !=
            "App observations are damaged or unsupported. Leftover removal is unavailable.") {
            std::abort();
        }
        return 0;
    }
    if (document.apps.size() > KeltoObservationStore::maxApps) {
        std::abort();
    }
    for (const KeltoObservedApp& app : document.apps) {
        if (!KeltoObservationStore::accepts(app, scope)) {
            std::abort();
        }
    }
    const std::string text = keltoJsonText(encodeJson(document));
    KeltoObservations again;
    again.apps = KeltoObservationStore::read(text, scope); // must not throw
    if (keltoJsonText(encodeJson(again)) != text) {
        std::abort();
    }
    return 0;
}
