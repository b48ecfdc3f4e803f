#pragma once

#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"

#include <string_view>

namespace ostrel {

/// Whether nothing on the path is a link, tested before any path is touched. False for a URL that
/// is not a file URL, for a path that is not absolute, holds a NUL byte or has a "." or ".."
/// component, and for a path where any existing component (the last one included) is a symbolic
/// link. The walk `lstat`s each component from the top; a component that does not exist (ENOENT,
/// ENOTDIR) ends it, since nothing below a missing entry can be a link, and any other error makes
/// the answer false. Every `lstat` goes through the given operations table.
bool keltoUnlinked(const Url& url, const platform::SystemCalls& calls = *platform::SystemCalls::system());

/// Whether `inner` equals `outer` or lies below it: `outer` followed by "/" (or `outer` itself when
/// it already ends with "/") is a prefix of `inner`. Plain byte comparison: nothing is standardized
/// or case-folded, so "/a/bc" is not inside "/a/b".
bool keltoContains(std::string_view outer, std::string_view inner);

} // namespace ostrel
