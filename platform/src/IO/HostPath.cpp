/*
 * Finds the host file an engine path means when its separators or letter case differ from the
 * disk. resolve turns backslashes into slashes, tries the path as written, then walks it component
 * by component. Where a component is missing it reads the directory and compares names by decoded
 * and upper-cased characters. Everything is looked up afresh on each call, with no state kept
 * between calls.
 */
#include <NerovaSys/IO/HostPath.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <vector>

namespace Nerova::Sys::HostPath {
namespace {

// Bytes that are not part of a well-formed UTF-8 sequence decode to values
// above the Unicode range, so they match only the same byte.
constexpr char32_t kRawByteBase = 0x110000;

// Needs pos to be inside text and moves it on by at least one byte, so callers' loops end. The
// bytes C3 A9 give (3 << 6) | 0x29 = 0xE9; a lone FF gives 0x1100FF.
char32_t decodeNext(std::string_view text, size_t& pos) noexcept
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    int trail = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        value = lead & 0x07;
    } else {
        ++pos;
        return kRawByteBase + lead;
    }
    // The last trailing byte would sit at pos + trail. When the sequence is cut short only the
    // lead byte is consumed, and the bytes after it are decoded on their own.
    if (pos + trail >= text.size()) {
        ++pos;
        return kRawByteBase + lead;
    }
    for (int i = 1; i <= trail; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if ((byte & 0xC0) != 0x80) {
            ++pos;
            return kRawByteBase + lead;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    pos += trail + 1;
    return value;
}

// True for the lower-case half of neighbouring upper and lower pairs. With upperEven the odd value
// is the small letter: 0x101 matches and folds to 0x100.
bool inPairRange(char32_t ch, char32_t first, char32_t last, bool upperEven) noexcept
{
    return ch >= first && ch <= last && ((ch & 1) == (upperEven ? 1u : 0u));
}

// Simple upper-casing of the letters names are commonly written in: ASCII,
// Latin-1, Latin Extended-A, Greek, Cyrillic and the full-width Latin forms.
char32_t foldCase(char32_t ch) noexcept
{
    if (ch < 0x80) {
        return ch >= U'a' && ch <= U'z' ? ch - 0x20 : ch;
    }
    if (ch < 0x100) {
        // 0xF7 is the division sign, which sits among the small letters but has no capital.
        if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) {
            return ch - 0x20;
        }
        // The capital of 0xFF lies outside Latin-1, so subtracting 0x20 would give the wrong
        // letter.
        return ch == 0xFF ? 0x178 : ch;
    }
    if (ch < 0x180) {
        if (inPairRange(ch, 0x100, 0x137, true) || inPairRange(ch, 0x139, 0x148, false) ||
            inPairRange(ch, 0x14A, 0x177, true) || inPairRange(ch, 0x179, 0x17E, false)) {
            return ch - 1;
        }
        return ch;
    }
    if (ch >= 0x3B1 && ch <= 0x3C9) {
        // Final sigma shares its capital with the ordinary sigma; 0x3C2 - 0x20 would be an
        // unassigned code point.
        return ch == 0x3C2 ? 0x3A3 : ch - 0x20;
    }
    if (ch >= 0x430 && ch <= 0x44F) {
        return ch - 0x20;
    }
    if (ch >= 0x450 && ch <= 0x45F) {
        return ch - 0x50;
    }
    if (ch >= 0xFF41 && ch <= 0xFF5A) {
        return ch - 0x20;
    }
    return ch;
}

bool existsExactly(const std::string& path) noexcept
{
    // lstat does not follow links, so a link with a missing target still counts as an existing
    // name.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

void appendComponent(std::string& path, std::string_view component)
{
    if (!path.empty() && path.back() != '/') {
        path.push_back('/');
    }
    path.append(component);
}

std::vector<std::string_view> splitComponents(std::string_view path)
{
    // The parts are views into the caller's text, which must outlive them. Empty parts are
    // dropped: "a//b/" gives "a" and "b".
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// The entry of `directory` whose name matches `name` without regard to case;
// the first in byte order when several do. Empty when none does.
std::string findIgnoringCase(const std::string& directory, std::string_view name)
{
    std::string best;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) {
        return best;
    }
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") {
            continue;
        }
        if (namesEqualIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
            // This copies the name, because the next readdir may overwrite the entry.
            best = candidate;
        }
    }
    ::closedir(dir);
    return best;
}

} // namespace

std::string toHostPath(std::string_view enginePath)
{
    std::string path(enginePath);
    for (char& ch : path) {
        if (ch == '\\') {
            ch = '/';
        }
    }
    return path;
}

bool namesEqualIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (foldCase(decodeNext(a, i)) != foldCase(decodeNext(b, j))) {
            return false;
        }
    }
    // Both names must be used up, or "ab" would equal "abc".
    return i == a.size() && j == b.size();
}

std::string resolve(std::string_view enginePath)
{
    const std::string host = toHostPath(enginePath);
    if (host.empty() || existsExactly(host)) {
        return host;
    }
    const std::vector<std::string_view> parts = splitComponents(host);
    std::string result = host.front() == '/' ? "/" : "";
    size_t index = 0;
    for (; index < parts.size(); ++index) {
        const std::string_view part = parts[index];
        std::string exact = result;
        appendComponent(exact, part);
        // An exact match wins over other spellings. Each level is settled before the next and not
        // revisited, so a file is looked for only in the directory chosen here.
        if (part == "." || part == ".." || existsExactly(exact)) {
            result = std::move(exact);
            continue;
        }
        // For "Data\Maps" on a disk with "data" but no such subdirectory, this finds "data", the
        // next round finds nothing, and the result is "data/Maps".
        const std::string found = findIgnoringCase(result, part);
        if (found.empty()) {
            break;
        }
        appendComponent(result, found);
    }
    // What could not be found stays as written.
    for (; index < parts.size(); ++index) {
        appendComponent(result, parts[index]);
    }
    // Splitting lost the trailing slash, so it is put back.
    if (host.back() == '/' && result.back() != '/') {
        result.push_back('/');
    }
    return result;
}

} // namespace Nerova::Sys::HostPath
