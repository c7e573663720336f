// Path functions over the build's text. Paths follow one set of rules
// whatever the host: either separator is accepted, `\` is produced, and
// comparison ignores case. They are pure string functions apart from the
// current directory that getFullPath joins to a relative path; the file
// system sees paths only through FileSystem and FileStream.
//
// On this platform a path is absolute when it starts with a separator (the
// root of the one file tree) or holds a `:` (a drive or a scheme); the full
// paths that getFullPath produces are therefore absolute again, so it gives
// the same result when applied twice.
//
// In the narrow flavour with a double-byte ANSI code page, the two bytes of
// a character stay together: a trail byte is never a separator, and never
// folded as a letter.
#pragma once

#include <Nerova/Base/String.h>

namespace Nerova::PathTraits {

constexpr bool isSeparator(TChar ch) noexcept { return ch == TChar('\\') || ch == TChar('/'); }

/// A null path throws ArgumentException.
bool isAbsolutePath(const TChar* path);

/// Resolves `.`, `..` and doubled separators as pure text, keeping each
/// separator as written: `..` above the root vanishes, and so does a `..`
/// whose parent lies before the first segment of a relative path; a
/// trailing separator stays. `dst` must hold `length + 1` characters (the
/// result is never longer than the source); returns the length written
/// before the terminator.
int canonicalizePath(const TChar* src, int length, TChar* dst);
/// The same into a string (a negative length: up to the terminator).
String canonicalizePath(const TChar* src, int length = -1);

/// The canonical full path with `\` separators: an absolute path is
/// canonicalised as it is, a relative one is first joined to the process's
/// current directory.
String getFullPath(const TChar* path);
/// The same against a given directory instead of the current one.
String getFullPath(const TChar* path, const TChar* currentDirectory);

/// The path as the host's file system writes it, every separator `/`, for
/// the messages a host reads; the engine keeps its own form. A null path
/// gives the empty string.
String toHostForm(const TChar* path);

/// Compares the full paths of `a` and `b` (both resolved against the
/// current directory now): case-insensitive, the two separators equal, a
/// path that is a prefix of the other first. Negative, 0 or positive.
int comparePath(const TChar* a, const TChar* b);
/// The comparison alone, for texts that are full paths already.
int compareFullPaths(const TChar* a, const TChar* b) noexcept;

/// The index of the `.` that starts the extension: the last `.` after the
/// last separator; -1 when there is none.
int extensionIndex(const TChar* path) noexcept;

} // namespace Nerova::PathTraits
