// The stored recovery journal as a document.
#include "Service/KeltoJournal.hpp"

#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "Records/KeltoCoding.hpp"

#include <string>

namespace ostrel {

// `ordered_json` keeps insertion order, so "version" has to be set before "records" for the stored
// order to hold. The version written is the one the journal carries: one read as version 1 encodes
// as 1 again unless the caller changes it.
nlohmann::ordered_json encodeJson(const KeltoJournal& journal) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["version"] = journal.version;
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const KeltoRecord& record : journal.records) {
        records.push_back(encodeJson(record));
    }
    out["records"] = std::move(records);
    return out;
}

KeltoJournal KeltoJournal::read(std::string_view bytes) {
    try {
        nlohmann::json document = keltoParseJson(bytes);
        KeltoJsonObject object(document, "journal");
        KeltoJournal journal;
        journal.version = object.signed64("version");
        if (journal.version != 1 && journal.version != 2) {
            throw KeltoFailure(KeltoFailureKind::historyDamaged);
        }
        const nlohmann::json& records = object.array("records");
        // Tested before the reserve and the decoding, so an oversized document costs neither: 2000
        // records pass, 2001 throw.
        if (records.size() > maxRecords) {
            throw KeltoFailure(KeltoFailureKind::historyDamaged);
        }
        journal.records.reserve(records.size());
        const std::string context = object.context("records");
        for (std::size_t i = 0; i < records.size(); ++i) {
            // The index goes into the decoding context, so an error in the fourth record carries a
            // place ending in `[3]`.
            journal.records.push_back(decodeRecord(records[i], context + "[" + std::to_string(i) + "]"));
        }
        return journal;
    } catch (const KeltoDecodingError&) {
        // The journal under construction is dropped here, so a caller gets no partial list.
        throw KeltoFailure(KeltoFailureKind::historyDamaged);
    }
}

} // namespace ostrel
