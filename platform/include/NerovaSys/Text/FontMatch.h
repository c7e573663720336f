// Family names to font files, the way programs on this system find their
// fonts: through fontconfig's configuration of the installed fonts. Names
// and paths here are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace Nerova::Sys::FontMatch {

/// A face of an installed font: its file and the face's index in it (a
/// collection file holds several faces; a plain font file has face 0).
struct FontFile {
    std::string path;
    int faceIndex = 0;
};

/// The face fontconfig matches for `family`. Since fontconfig always
/// proposes some font, a match counts only when it is one the
/// configuration gives for this name:
/// - the matched font's family is the one asked for (ignoring case);
/// - the configuration rewrites the name itself, as it does for generic
///   names (`sans-serif`, `monospace`, `serif`), which always resolve;
/// - or the configuration substitutes another family for it (`Arial` to a
///   metric-compatible family) and that family is installed.
/// A name for which only the system's default font would be found, as for
/// any name the configuration does not know, is refused. The empty family
/// asks for the system's default font itself. False when there is no such
/// font or no fontconfig configuration.
bool findFamilyFile(std::string_view family, FontFile& file);

} // namespace Nerova::Sys::FontMatch
