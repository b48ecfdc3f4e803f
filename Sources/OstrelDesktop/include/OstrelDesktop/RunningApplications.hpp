#pragma once

#include "OstrelPlatform/ProcessList.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

/// The bundle folder ("…/Name.app") whose "Contents/MacOS" holds an executable path; nothing for
/// an executable outside a bundle.
std::optional<std::string> bundleOfExecutable(std::string_view executable);

/// Whether one of the user's own processes runs the executable of an application bundle whose
/// information property list has this identifier.
bool isApplicationRunning(std::string_view bundleIdentifier,
                          const platform::ProcessList& processes = platform::ProcessList::system());

} // namespace ostrel
