// A path value that compares as a full, case-insensitive path with either
// separator: two ways of writing one file's path (different case, either
// separator, `.` and `..` segments, relative or absolute) are the same key.
// Archive entries and cached files are looked up by it.
//
// The full path a value compares by is worked out once, when its text is
// set, against the current directory of that moment: a key in an ordered
// map keeps its place even when the process changes directory later.
#pragma once

#include <Nerova/Base/String.h>

namespace Nerova {

class PathName {
public:
    /// The empty path.
    PathName();
    PathName(const PathName& other);
    /// As assign.
    explicit PathName(const TChar* path);
    explicit PathName(const String& path);
    /// `part` when it is absolute; otherwise `base`, a `\` unless `base`
    /// already ends with one, and `part`. Either way the result is then
    /// replaced by its canonical full path.
    PathName(const PathName& base, const TChar* part);
    PathName& operator=(const PathName& other);
    ~PathName();

    /// The whole text, unchanged.
    void assign(const TChar* path);
    void assign(const String& path);

    /// A new path holding the canonical full path of this one.
    PathName canonicalizePath() const;
    /// The text before the last `.` when that `.` follows the last
    /// separator; otherwise a copy of the path.
    PathName getWithoutExtension() const;

    bool operator<(const PathName& other) const noexcept;
    /// Same key: the full paths compare equal.
    bool equals(const PathName& other) const noexcept;
    bool operator==(const PathName& other) const noexcept { return equals(other); }

    const String& getString() const noexcept { return m_path; }
    const TChar* getCStr() const noexcept { return m_path.getCStr(); }
    bool isEmpty() const noexcept { return m_path.isEmpty(); }
    /// The full path that comparisons use.
    const String& getFullPath() const noexcept { return m_fullPath; }

private:
    void setText(const String& path);

    String m_path;
    String m_fullPath;
};

} // namespace Nerova
