#include <Nerova/IO/PathTraits.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/StringTraits.h>
#include <Nerova/IO/FileSystem.h>

#include <NerovaSys/Text/CodePage.h>

#include <string>
#include <vector>

namespace Nerova::PathTraits {
namespace {

using Text = std::basic_string<TChar>;

struct Segment {
    int start;
    /// Characters of the name, without its separator.
    int nameLength;
    /// Characters of the whole segment, its separator included.
    int length;
};

bool nameIs(const TChar* name, int length, const char* expected)
{
    for (int i = 0; i < length; ++i) {
        if (expected[i] == 0 || name[i] != TChar(expected[i])) {
            return false;
        }
    }
    return expected[length] == 0;
}

bool holdsColon(const TChar* text, int length)
{
    for (int i = 0; i < length; ++i) {
        if (text[i] == TChar(':')) {
            return true;
        }
    }
    return false;
}

// In the narrow flavour, a lead byte of a double-byte ANSI code page and the
// byte after it are one character: that trail byte may have the value of
// `\` or of a letter and must be taken for neither. Null when the build's
// characters stand alone.
const Sys::CodePageInfo* doubleByteCodePage() noexcept
{
#if NEROVA_UNICODE
    return nullptr;
#else
    const Sys::CodePageInfo* info = Sys::CodePage::find(Sys::ansiCodePage());
    return info && info->isDoubleByte() ? info : nullptr;
#endif
}

bool startsPair(const Sys::CodePageInfo* info, const TChar* text, int pos, int length) noexcept
{
    return info && pos + 1 < length && text[pos + 1] != 0 &&
        info->isLeadByte(static_cast<uint8_t>(text[pos]));
}

std::vector<Segment> splitSegments(const TChar* src, int length)
{
    const Sys::CodePageInfo* info = doubleByteCodePage();
    std::vector<Segment> segments;
    int start = 0;
    while (start < length) {
        int end = start;
        while (end < length && !isSeparator(src[end])) {
            end += startsPair(info, src, end, length) ? 2 : 1;
        }
        const int withSeparator = end < length ? end + 1 : end;
        segments.push_back({start, end - start, withSeparator - start});
        start = withSeparator;
    }
    return segments;
}

// A separator is compared as `\`, so either form orders the same way.
TChar comparable(TChar ch) noexcept { return isSeparator(ch) ? TChar('\\') : StringTraits::toUpper(ch); }

int unit(TChar ch) noexcept { return static_cast<int>(static_cast<std::make_unsigned_t<TChar>>(ch)); }

} // namespace

bool isAbsolutePath(const TChar* path)
{
    if (!path) {
        NR_THROW(ArgumentException, "no path");
    }
    // A leading `\` is the root as much as a leading `/`: the file system
    // sees both as `/`, and the full paths made here start with `\`.
    if (isSeparator(path[0])) {
        return true;
    }
    for (const TChar* p = path; *p; ++p) {
        if (*p == TChar(':')) {
            return true;
        }
    }
    return false;
}

int canonicalizePath(const TChar* src, int length, TChar* dst)
{
    if (length <= 0) {
        dst[0] = 0;
        return 0;
    }
    const std::vector<Segment> segments = splitSegments(src, length);
    // Walk from the last segment to the first, so a `..` is known before
    // the segment it removes.
    std::vector<int> kept;
    int pending = 0;
    bool root = false;
    for (int i = static_cast<int>(segments.size()) - 1; i >= 0; --i) {
        const Segment& segment = segments[i];
        const TChar* name = src + segment.start;
        if (segment.nameLength == 0) {
            if (segment.start == 0) {
                root = true;
                kept.push_back(i);
            }
            continue;
        }
        if (nameIs(name, segment.nameLength, ".")) {
            continue;
        }
        if (nameIs(name, segment.nameLength, "..")) {
            ++pending;
            continue;
        }
        if (i == 0 && holdsColon(name, segment.nameLength)) {
            root = true;
        }
        if (pending > 0 && !root) {
            --pending;
            continue;
        }
        kept.push_back(i);
    }
    int written = 0;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const Segment& segment = segments[*it];
        for (int k = 0; k < segment.length; ++k) {
            dst[written++] = src[segment.start + k];
        }
    }
    // Told by the segments, not by the last byte, which may be the trail
    // byte of a double-byte character.
    const auto endsWithSeparator = [](const Segment& segment) { return segment.length > segment.nameLength; };
    if (endsWithSeparator(segments.back()) && (kept.empty() || !endsWithSeparator(segments[kept.front()]))) {
        dst[written++] = src[length - 1];
    }
    dst[written] = 0;
    return written;
}

String canonicalizePath(const TChar* src, int length)
{
    if (!src) {
        return String();
    }
    if (length < 0) {
        length = StringTraits::strLen(src);
    }
    Text buffer(static_cast<size_t>(length) + 1, TChar(0));
    const int written = canonicalizePath(src, length, buffer.data());
    String result;
    result.assignCStr(buffer.data(), written);
    return result;
}

String getFullPath(const TChar* path, const TChar* currentDirectory)
{
    Text joined;
    if (!isAbsolutePath(path)) {
        if (currentDirectory) {
            joined = currentDirectory;
        }
        joined.push_back(TChar('\\'));
    }
    joined.append(path);
    Text canonical(joined.size() + 1, TChar(0));
    const int written = canonicalizePath(joined.data(), static_cast<int>(joined.size()), canonical.data());
    for (int i = 0; i < written; ++i) {
        if (canonical[i] == TChar('/')) {
            canonical[i] = TChar('\\');
        }
    }
    String result;
    result.assignCStr(canonical.data(), written);
    return result;
}

String toHostForm(const TChar* path)
{
    if (!path) {
        return String();
    }
    const Sys::CodePageInfo* info = doubleByteCodePage();
    const int length = StringTraits::strLen(path);
    Text host(path, path + length);
    for (int i = 0; i < length; ++i) {
        if (startsPair(info, path, i, length)) {
            ++i;
        } else if (host[i] == TChar('\\')) {
            host[i] = TChar('/');
        }
    }
    String result;
    result.assignCStr(host.data(), length);
    return result;
}

String getFullPath(const TChar* path)
{
    if (isAbsolutePath(path)) {
        return getFullPath(path, nullptr);
    }
    return getFullPath(path, FileSystem::getCurrentDirectory().getCStr());
}

int compareFullPaths(const TChar* a, const TChar* b) noexcept
{
    const Sys::CodePageInfo* info = doubleByteCodePage();
    for (;;) {
        if (*a == *b) {
            if (*a == 0) {
                return 0;
            }
            if (!startsPair(info, a, 0, 2)) {
                // The same character folds the same: paths that share a long
                // start (one folder's files) are told apart at their names.
                ++a;
                ++b;
                continue;
            }
            // Same lead byte: the trail bytes compare as they are.
            if (a[1] != b[1]) {
                return unit(a[1]) - unit(b[1]);
            }
            a += 2;
            b += 2;
            continue;
        }
        const TChar ca = comparable(*a);
        const TChar cb = comparable(*b);
        if (ca != cb || ca == 0) {
            return unit(ca) - unit(cb);
        }
        ++a;
        ++b;
    }
}

int extensionIndex(const TChar* path) noexcept
{
    if (!path) {
        return -1;
    }
    const Sys::CodePageInfo* info = doubleByteCodePage();
    const int length = StringTraits::strLen(path);
    int dot = -1;
    for (int i = 0; i < length;) {
        if (startsPair(info, path, i, length)) {
            i += 2;
            continue;
        }
        if (path[i] == TChar('.')) {
            dot = i;
        } else if (isSeparator(path[i])) {
            dot = -1;
        }
        ++i;
    }
    return dot;
}

int comparePath(const TChar* a, const TChar* b)
{
    const String fullA = getFullPath(a);
    const String fullB = getFullPath(b);
    return compareFullPaths(fullA.getCStr(), fullB.getCStr());
}

} // namespace Nerova::PathTraits
