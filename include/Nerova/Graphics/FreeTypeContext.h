// The owner of the FreeType objects that fonts share: the library, the
// cache manager with its face requester, and the charmap and glyph-image
// caches. Fonts hold a reference to it and look their faces, sizes and
// glyphs up through it on every query, since any later lookup may flush
// what an earlier one returned.
//
// Font names become font faces here: first through the names registered
// with registerFontFile, then through the system's font configuration
// (family names such as "DejaVu Sans", and the names the configuration
// substitutes, such as "Arial" or "sans-serif"; a family may be one face of
// a collection file), then as a path. The empty name is the system's
// default font.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/String.h>
#include <NerovaSys/Text/FontMatch.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Nerova {

class FreeTypeContext : public RefObject {
public:
    /// What the cache manager may keep open at once. FreeType's own
    /// defaults (2 faces, 4 sizes, 200 000 bytes) would make a handful of
    /// fonts evict each other's faces and glyphs on every query.
    struct CacheLimits {
        uint32_t maxFaces = 16;
        uint32_t maxSizes = 64;
        uint64_t maxBytes = 16u * 1024u * 1024u;
    };

    /// Initialises FreeType and its caches; InvalidOperationException
    /// with FreeType's error code when it cannot.
    FreeTypeContext();
    explicit FreeTypeContext(const CacheLimits& limits);
    /// Closes the caches (and every face they opened), then the library.
    ~FreeTypeContext() override;

    FT_Library getLibrary() const noexcept { return m_library; }
    FTC_Manager getCacheManager() const noexcept { return m_cacheManager; }
    FTC_CMapCache getCharmapCache() const noexcept { return m_charmapCache; }
    FTC_ImageCache getImageCache() const noexcept { return m_imageCache; }
    const CacheLimits& getCacheLimits() const noexcept { return m_limits; }

    /// The cache's face ID for a font name and slant: never null, the same
    /// for the same pair, different for different pairs. An upright and an
    /// italic font of one name get two IDs, so their glyph images are
    /// cached apart (the slant is applied to copies, never to the face).
    /// The ID starts from the name's hash and moves on past IDs taken by
    /// other pairs.
    FTC_FaceID getFaceId(const String& name, bool italic);
    /// The name a face ID was made for; null for an unknown ID.
    const String* findFaceName(FTC_FaceID faceId) const;

    /// Makes `name` open the font file at `path` (the build's text). A later
    /// registration of the same name replaces the earlier one; faces opened
    /// already stay as they are.
    void registerFontFile(const String& name, const String& path);
    /// A font file by host path (UTF-8) and the index of the face in it.
    using FontFile = Sys::FontMatch::FontFile;
    /// The face the name opens: the registered file, the font
    /// configuration's match (a collection's face keeps its index), or the
    /// name as a path; face 0 but for the configuration's matches. False
    /// when the name does not convert to the system's text.
    bool resolveFontFile(const String& name, FontFile& file) const;

    /// Faces the requester has opened so far (diagnostics and tests).
    int getOpenedFaceCount() const noexcept { return m_openedFaceCount; }

private:
    static FT_Error requestFace(FTC_FaceID faceId, FT_Library library, FT_Pointer data, FT_Face* face);
    void initialize();
    void destroy() noexcept;

    CacheLimits m_limits;
    FT_Library m_library = nullptr;
    FTC_Manager m_cacheManager = nullptr;
    FTC_CMapCache m_charmapCache = nullptr;
    FTC_ImageCache m_imageCache = nullptr;
    std::map<std::pair<String, bool>, uintptr_t> m_faceIds;
    std::map<uintptr_t, String> m_faceNames;
    std::map<String, String> m_fontFiles;
    int m_openedFaceCount = 0;
};

} // namespace Nerova
