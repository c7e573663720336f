#include <NerovaSys/Text/FontMatch.h>

#include <NerovaSys/IO/HostFile.h>
#include <NerovaSys/IO/HostPath.h>

#include <fontconfig/fontconfig.h>

#include <unistd.h>

#include <memory>
#include <utility>

namespace Nerova::Sys::FontMatch {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const noexcept { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

/// A name as the configuration sees it, and the font it matches.
struct Match {
    PatternPtr substituted;
    PatternPtr font;
};

/// What FcFontMatch makes of the family (none for the empty one): the
/// pattern after the configuration's substitutions, and the best font.
bool matchFamily(FcConfig* config, const std::string& family, Match& match)
{
    match.substituted.reset(FcPatternCreate());
    if (!match.substituted) {
        return false;
    }
    if (!family.empty() &&
        !FcPatternAddString(
            match.substituted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()))) {
        return false;
    }
    FcConfigSubstitute(config, match.substituted.get(), FcMatchPattern);
    FcDefaultSubstitute(match.substituted.get());
    FcResult result = FcResultNoMatch;
    match.font.reset(FcFontMatch(config, match.substituted.get(), &result));
    return match.font && result == FcResultMatch;
}

/// The text without its blanks, which fontconfig's family comparison skips.
std::string withoutBlanks(const char* text)
{
    std::string kept;
    for (; *text != '\0'; ++text) {
        if (*text != ' ') {
            kept += *text;
        }
    }
    return kept;
}

bool familyMatches(FcPattern* font, const std::string& family)
{
    // A font may carry its family in several languages; any of them counts.
    // Families compare as fontconfig's match compares them, ignoring case
    // and blanks: "DejaVuSans" is the family "DejaVu Sans" there, whether or
    // not it is also the default font.
    const std::string wanted = withoutBlanks(family.c_str());
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        const std::string candidate = withoutBlanks(reinterpret_cast<const char*>(name));
        if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(candidate.c_str()),
                reinterpret_cast<const FcChar8*>(wanted.c_str())) == 0) {
            return true;
        }
    }
    return false;
}

/// The configuration rewrote the name itself: it put families before it or
/// replaced it. A name it knows nothing of stays first, with only the
/// default families appended after it.
bool nameWasRewritten(FcPattern* substituted, std::string_view family)
{
    FcChar8* first = nullptr;
    return FcPatternGetString(substituted, FC_FAMILY, 0, &first) != FcResultMatch ||
        !HostPath::namesEqualIgnoringCase(reinterpret_cast<const char*>(first), family);
}

bool faceOf(FcPattern* font, FontFile& file)
{
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch || path == nullptr) {
        return false;
    }
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch || index < 0) {
        index = 0;
    }
    file.path = reinterpret_cast<const char*>(path);
    file.faceIndex = index;
    return true;
}

} // namespace

bool findFamilyFile(std::string_view family, FontFile& file)
{
    // The configuration fontconfig loads once per process; it stays loaded.
    FcConfig* config = FcConfigGetCurrent();
    if (config == nullptr) {
        return false;
    }
    const std::string name(family);
    Match match;
    if (!matchFamily(config, name, match)) {
        return false;
    }
    FontFile found;
    if (!faceOf(match.font.get(), found)) {
        return false;
    }
    if (!name.empty() && !familyMatches(match.font.get(), name) &&
        !nameWasRewritten(match.substituted.get(), family)) {
        // Another family: it counts when the configuration substituted it
        // for this name, not when it is the default font that any unknown
        // name ends up with.
        Match fallback;
        FontFile defaultFace;
        if (!matchFamily(config, std::string(), fallback) || !faceOf(fallback.font.get(), defaultFace) ||
            (defaultFace.path == found.path && defaultFace.faceIndex == found.faceIndex)) {
            return false;
        }
    }
    file = std::move(found);
    return true;
}

std::FILE* openFontFile(const std::string& path)
{
    const int fd = HostFile::openRegularFile(path);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

} // namespace Nerova::Sys::FontMatch
