#pragma once

#include "OstrelKeltoCore/KeltoFailure.hpp"

namespace ostrel {

/// An anchored move that happened and was verified at its destination, but whose folders could not
/// be flushed afterwards. The entry is at the destination; callers that moved something back (or
/// restored it) treat the move as done, the move into staging treats it as a failure of the item.
class KeltoMoveCommitError : public KeltoFailure {
public:
    KeltoMoveCommitError() : KeltoFailure(KeltoFailureKind::moveNotCommitted) {}
};

} // namespace ostrel
