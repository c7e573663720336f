/*
 * Holds a path in two forms: the text as given and the full path derived from it. Ordering and
 * equality use the full form, so different spellings of one location match, and they need no
 * current directory at comparison time. Whatever changes the text must renew the full form with
 * it.
 */
#include <Nerova/IO/PathName.h>

#include <Nerova/IO/PathTraits.h>

namespace Nerova {

PathName::PathName() = default;

PathName::PathName(const PathName& other) = default;

PathName::PathName(const TChar* path) { assign(path); }

PathName::PathName(const String& path) { assign(path); }

PathName::PathName(const PathName& base, const TChar* part)
{
    String joined;
    // An absolute part replaces the base entirely; a null part throws in this call.
    if (PathTraits::isAbsolutePath(part)) {
        joined = part;
    } else {
        joined = base.m_path;
        if (!joined.endsWith(TChar('\\'))) {
            joined.append(TChar('\\'));
        }
        joined.append(part);
    }
    // Unlike assign, joining stores the full path as the text too: base `\a\b` with part `..\c`
    // gives `\a\c`.
    m_path = PathTraits::getFullPath(joined.getCStr());
    m_fullPath = m_path;
}

PathName& PathName::operator=(const PathName& other) = default;

PathName::~PathName() = default;

void PathName::assign(const TChar* path) { setText(String(path)); }

void PathName::assign(const String& path) { setText(path); }

void PathName::setText(const String& path)
{
    m_path = path;
    // The empty path stays the empty key, without asking for the current
    // directory (every default key holds one).
    m_fullPath = path.isEmpty() ? String() : PathTraits::getFullPath(path.getCStr());
}

PathName PathName::canonicalizePath() const
{
    PathName result;
    // Only here does an empty path become the current directory, as its stored full form is empty.
    result.m_path = m_path.isEmpty() ? PathTraits::getFullPath(m_path.getCStr()) : m_fullPath;
    result.m_fullPath = result.m_path;
    return result;
}

PathName PathName::getWithoutExtension() const
{
    const int dot = PathTraits::extensionIndex(m_path.getCStr());
    // In `\a.b\c` the dot belongs to a directory, so the index is -1 and the path is returned
    // unchanged.
    return dot >= 0 ? PathName(m_path.left(dot)) : *this;
}

bool PathName::operator<(const PathName& other) const noexcept
{
    return PathTraits::compareFullPaths(m_fullPath.getCStr(), other.m_fullPath.getCStr()) < 0;
}

bool PathName::equals(const PathName& other) const noexcept
{
    return PathTraits::compareFullPaths(m_fullPath.getCStr(), other.m_fullPath.getCStr()) == 0;
}

} // namespace Nerova
