/*
 * Orders lists of applications and turns the sort and phase enums into text and back. Both sort
 * functions compare names through compareNames and settle equal names by path, so the order does
 * not depend on how the input was arranged unless name and path both tie. keltoSorted can also
 * rank by size before it looks at names. For each enum, fromRawValue searches the texts that
 * rawValue returns, so there is one table to maintain. Nothing here keeps state between calls.
 */
#include "OstrelKelto/KeltoUninstallState.hpp"

#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelPlatform/Text.hpp"

#include <algorithm>

namespace ostrel {
namespace {

/// The names in the file browser's order: letters without regard to case, digit runs by value.
/// Names that compare the same ("Foo" and "foo", "App 1" and "App 01") give 0, and their paths
/// decide. Negative, 0 or positive.
int compareNames(const std::string& a, const std::string& b) {
    return platform::localizedStandardCompare(a, b);
}

// An application with no entry in sizes gets the unknown estimate. find() is used because the map
// is const and a lookup must not add an entry.
KeltoSizeEstimate sizeOf(const KeltoApplication& app, const std::map<Url, KeltoSizeEstimate>& sizes) {
    auto found = sizes.find(app.url);
    return found == sizes.end() ? KeltoSizeEstimate::unknown() : found->second;
}

} // namespace

// URLs that standardize to the same form share one key, so compare keys and not raw URLs when
// matching applications.
std::string keltoApplicationKey(const Url& url) {
    return url.standardized().path();
}

// These texts are also what fromRawValue accepts, so rewording one means that a value kept under
// the old wording no longer parses.
std::string_view rawValue(KeltoApplicationSort sort) {
    switch (sort) {
    case KeltoApplicationSort::nameAscending:
        return "Name (A\u2013Z)";
    case KeltoApplicationSort::nameDescending:
        return "Name (Z\u2013A)";
    case KeltoApplicationSort::sizeDescending:
        return "Size (largest first)";
    case KeltoApplicationSort::sizeAscending:
        return "Size (smallest first)";
    }
    return {};
}

// The match is exact: "Name (A-Z)" with a plain hyphen, or "name (A–Z)" in lower case, gives
// nullopt.
template <> std::optional<KeltoApplicationSort> fromRawValue<KeltoApplicationSort>(std::string_view raw) {
    for (KeltoApplicationSort sort : allKeltoApplicationSorts) {
        if (rawValue(sort) == raw) {
            return sort;
        }
    }
    return std::nullopt;
}

std::vector<KeltoApplication> keltoSorted(KeltoApplicationSort sort,
                                          std::vector<KeltoApplication> applications,
                                          const std::map<Url, KeltoSizeEstimate>& sizes) {
    const bool bySize =
        sort == KeltoApplicationSort::sizeDescending || sort == KeltoApplicationSort::sizeAscending;
    const bool descendingNames = sort == KeltoApplicationSort::nameDescending;
    // Each size is looked up once, not in every comparison.
    struct Entry {
        KeltoSizeEstimate size;
        KeltoApplication app;
    };
    std::vector<Entry> entries;
    entries.reserve(applications.size());
    for (KeltoApplication& app : applications) {
        // The size is looked up before the application is moved into its entry, because sizeOf
        // needs app.url. Name sorts skip the lookup, since the comparison never reads the size
        // then.
        KeltoSizeEstimate size = bySize ? sizeOf(app, sizes) : KeltoSizeEstimate::unknown();
        entries.push_back(Entry{size, std::move(app)});
    }
    auto before = [&](const Entry& a, const Entry& b) {
        if (bySize) {
            // Incomplete sizes go last in both directions. With sizes 5, incomplete and 9, largest
            // first gives 9, 5, incomplete and smallest first gives 5, 9, incomplete.
            if (a.size.complete() != b.size.complete()) {
                return a.size.complete();
            }
            // Both flags are equal here, so testing one is enough. Reading bytes() relies on a
            // complete estimate having a value.
            if (a.size.complete() && *a.size.bytes() != *b.size.bytes()) {
                return sort == KeltoApplicationSort::sizeDescending ? *a.size.bytes() > *b.size.bytes()
                                                                    : *a.size.bytes() < *b.size.bytes();
            }
        }
        // Equal or incomplete sizes fall through to names, which then run A to Z; only
        // nameDescending reverses them. The path tie-break below ascends in every sort.
        if (int names = compareNames(a.app.name, b.app.name); names != 0) {
            return descendingNames ? names > 0 : names < 0;
        }
        return a.app.url.path() < b.app.url.path();
    };
    std::stable_sort(entries.begin(), entries.end(), before);
    // The elements were moved from, so they are dropped and the vector is refilled in sorted
    // order.
    applications.clear();
    for (Entry& entry : entries) {
        applications.push_back(std::move(entry.app));
    }
    return applications;
}

// A fixed A to Z order that ignores the sort chosen for the list. It differs from nameAscending in
// the tie-break: paths go through KeltoService::plainTextLess here, not through the plain <
// operator.
std::vector<KeltoApplication> keltoSelectionOrder(std::vector<KeltoApplication> applications) {
    auto before = [](const KeltoApplication& a, const KeltoApplication& b) {
        if (int names = compareNames(a.name, b.name); names != 0) {
            return names < 0;
        }
        return KeltoService::plainTextLess(a.url.path(), b.url.path());
    };
    std::stable_sort(applications.begin(), applications.end(), before);
    return applications;
}

std::string_view rawValue(KeltoUninstallPhase phase) {
    switch (phase) {
    case KeltoUninstallPhase::waiting:
        return "Waiting";
    case KeltoUninstallPhase::checking:
        return "Checking";
    case KeltoUninstallPhase::closing:
        return "Closing";
    case KeltoUninstallPhase::removing:
        return "Removing";
    case KeltoUninstallPhase::done:
        return "Done";
    case KeltoUninstallPhase::partial:
        return "Partial";
    case KeltoUninstallPhase::attention:
        return "Needs attention";
    case KeltoUninstallPhase::kept:
        return "Kept";
    case KeltoUninstallPhase::stopped:
        return "Stopped";
    }
    return {};
}

template <> std::optional<KeltoUninstallPhase> fromRawValue<KeltoUninstallPhase>(std::string_view raw) {
    for (KeltoUninstallPhase phase : allKeltoUninstallPhases) {
        if (rawValue(phase) == raw) {
            return phase;
        }
    }
    return std::nullopt;
}

bool isActive(KeltoUninstallPhase phase) {
    return phase == KeltoUninstallPhase::checking || phase == KeltoUninstallPhase::closing ||
           phase == KeltoUninstallPhase::removing;
}

// Finished is defined by exclusion: done, partial, attention, kept and stopped. A phase added to
// the enum counts as finished until isActive names it.
bool isFinished(KeltoUninstallPhase phase) {
    return phase != KeltoUninstallPhase::waiting && !isActive(phase);
}

} // namespace ostrel
