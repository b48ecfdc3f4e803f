#pragma once

#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"

#include <vector>

namespace ostrel {

/// The entries of a folder, hidden ones included ("." and ".." left out), as URLs in the folder,
/// in the order the file system lists them. The folder is opened without following a link at its
/// last component, so a linked folder is not listed. False when it cannot be listed.
bool keltoListFolder(const platform::SystemCalls& calls, const Url& folder, std::vector<Url>& entries);

} // namespace ostrel
