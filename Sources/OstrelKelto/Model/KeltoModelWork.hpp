#pragma once

// How the model hands work to its action worker and takes the result back. Included only by the
// model's own sources.

#include "OstrelKelto/KeltoModel.hpp"

#include <exception>
#include <utility>

namespace ostrel {

/// The sentence of an error that is not one of the engine's.
inline constexpr const char* keltoUnexpectedFailure = "The operation couldn\u2019t be completed.";

template <class Result>
void KeltoModel::perform(std::function<Result(KeltoCleanupService&, const StorageCancellation&)> work,
                         std::function<void(KeltoModel&, KeltoOutcome<Result>)> done) {
    QPointer<KeltoModel> self(this);
    const std::uint64_t generation = actionGeneration_;
    std::shared_ptr<StorageCancellation> token = cancellation_;
    std::shared_ptr<KeltoCleanupService> service = dependencies_.service;
    dependencies_.actionExecutor->submit(
        [self, generation, token, service, work = std::move(work), done = std::move(done)] {
            KeltoOutcome<Result> outcome;
            try {
                outcome.value = work(*service, *token);
            } catch (const CancellationError& cancelled) {
                outcome.failure = QString::fromUtf8(cancelled.what());
                outcome.cancelled = true;
            } catch (const std::exception& failure) {
                outcome.failure = QString::fromUtf8(failure.what());
            } catch (...) {
                outcome.failure = QString::fromUtf8(keltoUnexpectedFailure);
            }
            postToMainThread([self, generation, outcome = std::move(outcome), done]() mutable {
                if (self && self->actionGeneration_ == generation) {
                    done(*self, std::move(outcome));
                }
            });
        });
}

} // namespace ostrel
