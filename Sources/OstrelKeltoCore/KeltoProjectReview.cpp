// "Developer Files": the generated folders of one project.
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelPlatform/FileStatus.hpp"

namespace ostrel {

KeltoReview KeltoService::reviewProject(const Url& project, const StorageCancellation& cancellation) {
    Lock lock(executor_);
    // A busy service gets the folder sentence too.
    if (changing_ || !KeltoInspect::allowedProject(project, scope_) || !keltoUnlinked(project)) {
        throw KeltoFailure(KeltoFailureKind::projectFolderRefused);
    }
    if (!KeltoStamp::read(project).isDirectory()) {
        throw KeltoFailure(KeltoFailureKind::projectFolderRefused);
    }

    std::vector<KeltoCandidate> items;
    for (const char* child : {".build", "node_modules"}) {
        const Url url = project.appending(child);
        platform::FileStatus status;
        // A dangling link of that name exists for lstat; the candidate keeps it as a link.
        if (!url.isFile() || platform::lstatPath(url.path(), status) != 0) {
            continue;
        }
        // A fresh snapshot for each folder; an unavailable one blocks.
        std::optional<std::string> blocked;
        if (activity_().blocksProject(project)) {
            blocked = keltoSentence(KeltoFailureKind::projectInUse);
        }
        items.push_back(candidate(lock, url, KeltoCategory::developer,
                                  {.project = project, .blocked = blocked}, cancellation));
    }
    // Storing tests the token (during the loop a set token only kept the items) and applies the
    // overlap rule.
    return saveReview(lock, "Developer Files", items, false, cancellation);
}

} // namespace ostrel
