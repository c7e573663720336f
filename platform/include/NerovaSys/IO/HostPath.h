// Engine paths on the host's file system. The engine writes paths with
// either separator and expects names to match without regard to case, as on
// the file systems its games were made for; the host's file system is
// case-sensitive and knows only '/'. These functions bridge the two. Paths
// here are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace Nerova::Sys::HostPath {

/// The path with every '\' turned into '/'.
std::string toHostPath(std::string_view enginePath);

/// The host path of an engine path. When the path exists exactly as
/// written it is returned as it is; otherwise each component that does not
/// exist is looked up in its directory without regard to case (ASCII and
/// the common European letters), the first match in byte order winning.
/// A component with no match, and everything after it, stays as written,
/// so a file about to be created keeps its new name in the directory found.
std::string resolve(std::string_view enginePath);

/// Whether two names are equal without regard to case (as resolve matches).
bool namesEqualIgnoringCase(std::string_view a, std::string_view b) noexcept;

} // namespace Nerova::Sys::HostPath
