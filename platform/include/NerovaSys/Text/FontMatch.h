// Family names to font files, the way programs on this system find their
// fonts: through fontconfig's configuration of the installed fonts, and the
// opening of those files. Names and paths here are UTF-8.
#pragma once

#include <cstdio>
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
/// - the matched font's family is the one asked for, compared as
///   fontconfig compares families (ignoring case and blanks);
/// - the configuration rewrites the name itself, as it does for generic
///   names (`sans-serif`, `monospace`, `serif`), which always resolve;
/// - or the configuration substitutes another family for it (`Arial` to a
///   metric-compatible family) and that family is installed.
/// A name for which only the system's default font would be found, as for
/// any name the configuration does not know, is refused. The empty family
/// asks for the system's default font itself. False when there is no such
/// font or no fontconfig configuration.
bool findFamilyFile(std::string_view family, FontFile& file);

/// Opens the font file at a host path for reading, closed on exec. Only a
/// regular file is opened: a FIFO (which would block the open until a
/// writer comes), a device or a directory is refused, and the open itself
/// never blocks. Null when refused or when the file cannot be opened.
std::FILE* openFontFile(const std::string& path);

} // namespace Nerova::Sys::FontMatch
