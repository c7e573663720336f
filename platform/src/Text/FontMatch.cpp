/*
 * Finds the file of an installed font family through fontconfig. Since fontconfig answers a
 * request for a missing family with its nearest substitute, findFamilyFile() accepts the answer
 * only when familyMatches() finds the requested name among the font's own. An empty family skips
 * that check and takes the default font.
 */
#include <NerovaSys/Text/FontMatch.h>

#include <NerovaSys/IO/HostPath.h>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace Nerova::Sys::FontMatch {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const noexcept { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

bool familyMatches(FcPattern* font, std::string_view family)
{
    // A font may carry its family in several languages; any of them counts.
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (HostPath::namesEqualIgnoringCase(reinterpret_cast<const char*>(name), family)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool findFamilyFile(std::string_view family, std::string& path)
{
    // The configuration fontconfig loads once per process; it stays loaded.
    FcConfig* config = FcConfigGetCurrent();
    if (config == nullptr) {
        return false;
    }
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) {
        return false;
    }
    // fontconfig reads up to a terminating null, which a string_view need not have.
    const std::string familyText(family);
    if (!family.empty() &&
        !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(familyText.c_str()))) {
        return false;
    }
    // Both substitutions must run before FcFontMatch(), which expects a pattern completed by them.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr font(FcFontMatch(config, pattern.get(), &result));
    if (!font || result != FcResultMatch) {
        return false;
    }
    if (!family.empty() && !familyMatches(font.get(), family)) {
        return false;
    }
    FcChar8* file = nullptr;
    if (FcPatternGetString(font.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return false;
    }
    // The text belongs to the font pattern and is copied before that is destroyed on return.
    path = reinterpret_cast<const char*>(file);
    return true;
}

} // namespace Nerova::Sys::FontMatch
