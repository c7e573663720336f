// Family names to font files, the way programs on this system find their
// fonts: through fontconfig's configuration of the installed fonts. Names
// and paths here are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace Nerova::Sys::FontMatch {

/// The file of the installed font that fontconfig matches for `family`.
/// A match counts only when the matched font's family is the one asked for
/// (ignoring case), since fontconfig always proposes some font; an empty
/// family asks for the system's default font, whatever its family. False
/// when there is no such font or no fontconfig configuration.
bool findFamilyFile(std::string_view family, std::string& path);

} // namespace Nerova::Sys::FontMatch
