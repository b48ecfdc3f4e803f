// The journal and the observation file are read back from disk, where anything may have been
// written. Reading must never crash or throw anything but the decoding error, and whatever reads
// must write back to a text that reads again to the same text.
#include "Records/KeltoCoding.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace ostrel;

template <class Decode> void roundTrip(const nlohmann::json& value, Decode decode) {
    try {
        auto decoded = decode(value, "value");
        std::string text = keltoJsonText(encodeJson(decoded));
        auto again = decode(keltoParseJson(text), "value");
        if (keltoJsonText(encodeJson(again)) != text) {
            std::abort();
        }
    } catch (const KeltoDecodingError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    nlohmann::json document;
    try {
        document = keltoParseJson(input);
    } catch (const KeltoDecodingError&) {
        return 0;
    }
    // A journal-like document: { "version": n, "records": [ … ] }.
    if (document.is_object()) {
        auto records = document.find("records");
        if (records != document.end() && records->is_array()) {
            for (const auto& record : *records) {
                roundTrip(record, decodeRecord);
            }
        }
    }
    roundTrip(document, decodeObservations);
    roundTrip(document, decodeRecord);
    roundTrip(document, decodeCandidate);
    roundTrip(document, decodeTree);
    return 0;
}
