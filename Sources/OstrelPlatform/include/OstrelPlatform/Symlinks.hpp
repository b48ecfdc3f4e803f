#pragma once

#include "OstrelPlatform/Url.hpp"

namespace ostrel::platform {

/// The URL with every symbolic link on its path resolved, walked component by component with
/// `lstat` and `readlink`; "." and ".." are applied to the resolved prefix, components that do not
/// exist are kept as they are, so a path whose tail is missing still resolves its existing part.
/// Other URLs come back unchanged; a path with a loop of links comes back standardized only.
Url resolvingSymlinks(const Url& url);

} // namespace ostrel::platform
