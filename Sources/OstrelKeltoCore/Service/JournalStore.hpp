// The journal store: the service's private state folder, the recovery journal and the observation
// file kept there. It proves the folder private before every read and write, clears once what
// interrupted saves left in it, and replaces each file only whole and flushed.
#pragma once

#include "OstrelKeltoCore/KeltoObservations.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "Service/ServiceContext.hpp"

#include <memory>
#include <vector>

namespace ostrel::kelto {

class JournalStore {
public:
    JournalStore(const Facilities& facilities, ServiceContext& context);
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    /// Proves the state folder unlinked, creates it (0700) when missing, and requires a folder
    /// owned by the effective user without group or other permissions. Throws `KeltoFailure` or
    /// the creation's `SystemError`. The first time it passes, the temporary files that
    /// interrupted saves left there (regular files of the user, older than this process) are
    /// removed.
    void ensureState();

    /// The journal's records, oldest first; an absent journal is empty.
    std::vector<KeltoRecord> load();
    /// Replaces the journal durably with a version-2 document of exactly these records.
    void save(const std::vector<KeltoRecord>& records);

    /// The remembered applications, newest first; an absent file is empty.
    std::vector<KeltoObservedApp> observations();
    /// Merges the catalog's signed, unprotected applications into the observation file, each
    /// dated now; a file that cannot be read is never overwritten.
    void remember(const KeltoCatalog& catalog);

private:
    const KeltoScope& scope_;
    const std::shared_ptr<const platform::SystemCalls> calls_;
    ServiceContext& context_;
    /// Whether the state folder was cleared of what interrupted saves left (once a service).
    bool swept_ = false;
};

} // namespace ostrel::kelto
