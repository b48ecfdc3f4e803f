#pragma once

#include "OstrelPlatform/Error.hpp"

#include <string>

namespace ostrel {

/// The error of the cleanup engine: one complete user-facing sentence, which is also `what()`.
class KeltoFailure : public Error {
public:
    explicit KeltoFailure(const std::string& message) : Error(message) {}

    std::string message() const { return what(); }
};

} // namespace ostrel
