#pragma once

#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// The stored recovery journal "history-v1.json" in the service's state folder: one JSON object
/// with exactly the keys "version" and "records" (every record, oldest first).
struct KeltoJournal {
    static constexpr std::string_view fileName = "history-v1.json";
    /// Written with version 2; read when the version is 1 or 2.
    static constexpr std::int64_t currentVersion = 2;
    static constexpr std::size_t maxRecords = 2000;
    /// The largest file, both read (its size) and written (the encoded length): under 8,000,000.
    static constexpr std::size_t maxBytes = 7'999'999;

    std::int64_t version = currentVersion;
    std::vector<KeltoRecord> records;

    /// Decodes a stored document whole or not at all: anything that is not JSON, a missing or
    /// mistyped key, a version other than 1 and 2, more than 2000 records or one record that does
    /// not decode throws `KeltoFailure` "Kelto’s recovery history is damaged or unavailable. No files
    /// were moved.".
    static KeltoJournal read(std::string_view bytes);
};

/// The document in field order: { "version", "records" }.
nlohmann::ordered_json encodeJson(const KeltoJournal& journal);

} // namespace ostrel
