// The recovery journal is read back from disk, where anything may have been written. Its reader
// must never crash and never throw anything but its one sentence, and a journal it accepts must
// write back to a document that reads again to the same records.
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "Records/KeltoCoding.hpp"
#include "Service/KeltoJournal.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostrel;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    KeltoJournal journal;
    try {
        journal = KeltoJournal::read(input);
    } catch (const KeltoFailure& failure) {
        if (std::string_view(failure.what()) !=
            "Kelto’s recovery history is damaged or unavailable. No files were moved.") {
            std::abort();
        }
        return 0;
    }
    if ((journal.version != 1 && journal.version != 2) || journal.records.size() > KeltoJournal::maxRecords) {
        std::abort();
    }
    journal.version = KeltoJournal::currentVersion;
    const std::string text = keltoJsonText(encodeJson(journal));
    KeltoJournal again = KeltoJournal::read(text); // must not throw
    if (keltoJsonText(encodeJson(again)) != text) {
        std::abort();
    }
    return 0;
}
