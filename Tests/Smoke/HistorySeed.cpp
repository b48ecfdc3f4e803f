// Gives a fresh home one real History record: reviews a project's generated folder with the
// cleanup service of the standard scope (the home of $HOME) and moves it to that home's Trash, as
// the application would. Prints the moved folder's path. Argument: the project folder, which holds
// a package.json and a node_modules folder.
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"

#include <cstdio>
#include <exception>
#include <set>

using namespace ostrel;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: history-seed PROJECT\n");
        return 2;
    }
    try {
        KeltoService service(KeltoScope::standard());
        StorageCancellation cancellation;
        const KeltoReview review = service.reviewProject(Url::file(argv[1]), cancellation);
        std::set<Uuid> selected;
        for (const KeltoCandidate& item : review.items) {
            if (item.selectable) {
                selected.insert(item.id);
            }
        }
        if (selected.empty()) {
            std::fprintf(stderr, "the review of %s lists nothing to move\n", argv[1]);
            return 1;
        }
        for (const KeltoRecord& record : service.execute(review.id, selected, false, cancellation)) {
            if (record.state != KeltoRecordState::trashed) {
                std::fprintf(stderr, "%s was not moved: %s\n", record.originalURL.path().c_str(),
                             record.message.c_str());
                return 1;
            }
            std::printf("%s\n", record.originalURL.path().c_str());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
