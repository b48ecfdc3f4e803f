// What the collaborators of the cleanup service get of it: the facilities it was made with, fixed
// for its life, and the context of the operation that is running.
#pragma once

#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelPlatform/Date.hpp"
#include "OstrelPlatform/SystemCalls.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace ostrel::kelto {

/// The scope, the system-call table and the three platform operations of reading (the process
/// snapshot, the code signature, the app groups) that the service was made with.
struct Facilities {
    const KeltoScope& scope;
    std::shared_ptr<const platform::SystemCalls> calls;
    const KeltoService::Activity& activity;
    const KeltoService::Signature& signature;
    const KeltoService::Groups& groups;
};

/// The running operation of the service, as a collaborator sees it: the clocks and the date text
/// of the service's hooks, read at the point of use, and the one way to wait for a folder scan
/// with the executor released. A collaborator is only ever called by an operation holding the
/// executor, and calls this only while that operation runs.
class ServiceContext {
public:
    ServiceContext(const ServiceContext&) = delete;
    ServiceContext& operator=(const ServiceContext&) = delete;
    virtual ~ServiceContext() = default;

    /// Seconds on the continuous clock, for the time limits of the reviews.
    virtual double continuousNow() const = 0;
    /// The wall clock, for the dates of reviews, records and observations.
    virtual Date now() const = 0;
    /// The text of a date in the receipt lines of the leftover review.
    virtual std::string dateText(Date date) const = 0;
    /// Runs `scan` with the executor released, after the suspension hook, and takes the executor
    /// again however `scan` ends. The operation reads the service's state again afterwards.
    virtual void suspend(KeltoSuspension point, const std::function<void()>& scan) = 0;

    /// `suspend` for a scan that gives a value.
    template <class Scan> auto suspended(KeltoSuspension point, Scan&& scan) {
        std::optional<std::invoke_result_t<Scan&>> result;
        suspend(point, [&] { result.emplace(scan()); });
        return std::move(*result);
    }

protected:
    ServiceContext() = default;
};

} // namespace ostrel::kelto
