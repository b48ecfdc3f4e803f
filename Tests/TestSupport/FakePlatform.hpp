/*
 * Builds a KeltoService whose view of processes, signatures, groups and Trash comes from memory
 * that a test fills in. The functions handed to the service hold a shared pointer to that memory,
 * so changes made after the service is built still reach it, and the service may outlive this
 * object. One mutex guards the state against a service that calls from another thread.
 */
#pragma once

#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/SystemCalls.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing {

/// Injected platform operations: a process snapshot that is available and empty unless set,
/// signatures and groups by bundle path, and a move to Trash that is refused unless set.
struct FakePlatform {
    // Copies of a FakePlatform point to the same Shared, so a change through one shows in the
    // others.
    struct Shared {
        std::mutex lock;
        KeltoActivity activity{{}, {}, {}, true};
        std::map<std::string, std::string> signatures; // bundle path → signature
        std::map<std::string, std::vector<std::string>> groups;
        std::function<std::optional<Url>(const Url&)> trash;
        // Counts how often the snapshot was read through activity(), so a test can tell whether a
        // fresh one was taken.
        int activityCalls = 0;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    // Replaces both entries of the bundle: signing it again without groups empties its earlier
    // groups.
    void sign(const std::string& bundle, const std::string& signature = "c2lnbmF0dXJl",
              std::vector<std::string> groups = {}) {
        std::lock_guard lock(shared->lock);
        shared->signatures[bundle] = signature;
        shared->groups[bundle] = std::move(groups);
    }
    void setActivity(KeltoActivity activity) {
        std::lock_guard lock(shared->lock);
        shared->activity = std::move(activity);
    }

    /// The process snapshot, signatures and groups a service of this platform sees.
    KeltoService::Activity activity() const {
        return [state = shared] {
            std::lock_guard lock(state->lock);
            ++state->activityCalls;
            return state->activity;
        };
    }
    KeltoService::Signature signatures() const {
        // A bundle that was never signed gives no signature at all, whereas groups() answers with
        // an empty list. The second argument plays no part in either lookup.
        return [state = shared](const Url& bundle, const std::string&) -> std::optional<std::string> {
            std::lock_guard lock(state->lock);
            auto found = state->signatures.find(bundle.path());
            if (found == state->signatures.end()) {
                return std::nullopt;
            }
            return found->second;
        };
    }
    KeltoService::Groups groups() const {
        return [state = shared](const Url& bundle, const std::string&) {
            std::lock_guard lock(state->lock);
            auto found = state->groups.find(bundle.path());
            return found == state->groups.end() ? std::vector<std::string>{} : found->second;
        };
    }

    std::unique_ptr<KeltoService>
    service(const KeltoScope& scope, std::shared_ptr<const platform::SystemCalls> calls = nullptr) const {
        auto state = shared;
        return std::make_unique<KeltoService>(
            scope, activity(), signatures(), groups(),
            [state](const Url& item, const Url&) -> std::optional<Url> {
                // The function is copied under the lock and called after it is released. A trash
                // function may therefore call sign() or setActivity(), which would deadlock on
                // this non-recursive mutex otherwise.
                std::function<std::optional<Url>(const Url&)> trash;
                {
                    std::lock_guard lock(state->lock);
                    trash = state->trash;
                }
                if (!trash) {
                    throw KeltoFailure("No Trash in this test.");
                }
                return trash(item);
            },
            calls ? std::move(calls) : platform::SystemCalls::system());
    }
};

} // namespace ostrel::testing
