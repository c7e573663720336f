#include <Nerova/Graphics/FreeTypeContext.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Hash.h>
#include <Nerova/IO/FileSystem.h>
#include <NerovaSys/IO/HostFile.h>
#include <NerovaSys/IO/HostPath.h>
#include <NerovaSys/Text/FontMatch.h>

#include FT_MODULE_H

#include <cstdio>
#include <cstdlib>
#include <new>

namespace Nerova {

namespace {

// FreeType's allocations, zero-filled. FreeType 2.12 makes the cache
// manager with an allocation it does not clear and never sets the manager's
// weight total: on reused heap memory the total starts as garbage, and the
// manager then throws its cached glyphs away on every lookup (or never).
// Clearing every block gives the total its intended start of 0.
void* allocateZeroed(FT_Memory, long size) { return std::calloc(1, static_cast<size_t>(size)); }

void freeBlock(FT_Memory, void* block) { std::free(block); }

void* reallocateBlock(FT_Memory, long, long newSize, void* block)
{
    return std::realloc(block, static_cast<size_t>(newSize));
}

FT_MemoryRec_ zeroedMemory{nullptr, &allocateZeroed, &freeBlock, &reallocateBlock};

// A font file FreeType reads through the file the context opened, so that
// only what openFontFile accepts is ever read. FreeType closes the stream
// when the face goes, or when opening the face fails.
unsigned long readFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    auto* file = static_cast<std::FILE*>(stream->descriptor.pointer);
    const bool placed = Sys::HostFile::seek(file, static_cast<int64_t>(offset), SEEK_SET) == 0;
    if (count == 0) {
        // A seek: 0 for success.
        return placed ? 0 : 1;
    }
    return placed ? std::fread(buffer, 1, count, file) : 0;
}

void closeFontFile(FT_Stream stream)
{
    std::fclose(static_cast<std::FILE*>(stream->descriptor.pointer));
    delete stream;
}

/// Opens the face from a regular file only; anything else fails as a
/// missing file does.
FT_Error openFace(FT_Library library, const Sys::FontMatch::FontFile& file, FT_Face* face)
{
    std::FILE* opened = Sys::FontMatch::openFontFile(file.path);
    if (opened == nullptr) {
        return FT_Err_Cannot_Open_Resource;
    }
    const int64_t size = Sys::HostFile::size(opened);
    if (size < 0) {
        std::fclose(opened);
        return FT_Err_Cannot_Open_Resource;
    }
    auto* stream = new (std::nothrow) FT_StreamRec{};
    if (stream == nullptr) {
        std::fclose(opened);
        return FT_Err_Out_Of_Memory;
    }
    stream->size = static_cast<unsigned long>(size);
    stream->descriptor.pointer = opened;
    stream->read = &readFontFile;
    stream->close = &closeFontFile;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    return FT_Open_Face(library, &args, file.faceIndex, face);
}

} // namespace

FreeTypeContext::FreeTypeContext() : FreeTypeContext(CacheLimits{}) { }

FreeTypeContext::FreeTypeContext(const CacheLimits& limits) : m_limits(limits)
{
    try {
        initialize();
    } catch (...) {
        destroy();
        throw;
    }
}

FreeTypeContext::~FreeTypeContext() { destroy(); }

void FreeTypeContext::initialize()
{
    // What FT_Init_FreeType does, with the zero-filling allocator.
    FT_Error error = FT_New_Library(&zeroedMemory, &m_library);
    if (error != 0) {
        m_library = nullptr;
        NR_THROW(InvalidOperationException, "failed FT_New_Library : %d\n", error);
    }
    FT_Add_Default_Modules(m_library);
    FT_Set_Default_Properties(m_library);
    error = FTC_Manager_New(m_library, m_limits.maxFaces, m_limits.maxSizes,
        static_cast<FT_ULong>(m_limits.maxBytes), &FreeTypeContext::requestFace, this, &m_cacheManager);
    if (error != 0) {
        m_cacheManager = nullptr;
        NR_THROW(InvalidOperationException, "failed FTC_Manager_New : %d\n", error);
    }
    error = FTC_CMapCache_New(m_cacheManager, &m_charmapCache);
    if (error != 0) {
        NR_THROW(InvalidOperationException, "failed FTC_CMapCache_New : %d\n", error);
    }
    error = FTC_ImageCache_New(m_cacheManager, &m_imageCache);
    if (error != 0) {
        NR_THROW(InvalidOperationException, "failed FTC_ImageCache_New : %d\n", error);
    }
}

void FreeTypeContext::destroy() noexcept
{
    // The manager owns the caches and the faces it opened; the library goes
    // last, since everything above lives in it.
    if (m_cacheManager != nullptr) {
        FTC_Manager_Done(m_cacheManager);
        m_cacheManager = nullptr;
    }
    m_charmapCache = nullptr;
    m_imageCache = nullptr;
    if (m_library != nullptr) {
        FT_Done_Library(m_library);
        m_library = nullptr;
    }
}

FTC_FaceID FreeTypeContext::getFaceId(const String& name, bool italic)
{
    const auto key = std::make_pair(name, italic);
    auto found = m_faceIds.find(key);
    if (found != m_faceIds.end()) {
        return reinterpret_cast<FTC_FaceID>(found->second);
    }
    // The cache treats a null ID as no face at all, and the empty name
    // hashes to 0; two names may also share a hash. Either way the next
    // free value is taken.
    uint32_t id = Hash::calcHash(name.getCStr(), name.getLength());
    while (id == 0 || m_faceNames.count(id) != 0) {
        ++id;
    }
    m_faceNames.emplace(id, name);
    m_faceIds.emplace(key, id);
    return reinterpret_cast<FTC_FaceID>(static_cast<uintptr_t>(id));
}

const String* FreeTypeContext::findFaceName(FTC_FaceID faceId) const
{
    auto found = m_faceNames.find(reinterpret_cast<uintptr_t>(faceId));
    return found == m_faceNames.end() ? nullptr : &found->second;
}

void FreeTypeContext::registerFontFile(const String& name, const String& path) { m_fontFiles[name] = path; }

bool FreeTypeContext::resolveFontFile(const String& name, FontFile& file) const
{
    auto registered = m_fontFiles.find(name);
    if (registered != m_fontFiles.end()) {
        std::string text;
        if (!FileSystem::toSystemText(registered->second.getCStr(), text)) {
            return false;
        }
        file = FontFile{Sys::HostPath::resolve(text), 0};
        return true;
    }
    std::string text;
    if (!FileSystem::toSystemText(name.getCStr(), text)) {
        return false;
    }
    if (Sys::FontMatch::findFamilyFile(text, file)) {
        return true;
    }
    file = FontFile{Sys::HostPath::resolve(text), 0};
    return true;
}

FT_Error FreeTypeContext::requestFace(FTC_FaceID faceId, FT_Library library, FT_Pointer data, FT_Face* face)
{
    // Called by the cache manager whenever it needs the face again, also
    // long after the font that first asked for it: the name comes from the
    // context's own table, never from the caller of the lookup.
    auto* context = static_cast<FreeTypeContext*>(data);
    const String* name = context->findFaceName(faceId);
    if (name == nullptr) {
        return FT_Err_Invalid_Argument;
    }
    FontFile file;
    try {
        if (!context->resolveFontFile(*name, file)) {
            return FT_Err_Cannot_Open_Resource;
        }
    } catch (...) {
        return FT_Err_Out_Of_Memory;
    }
    const FT_Error error = openFace(library, file, face);
    if (error == 0) {
        ++context->m_openedFaceCount;
    }
    return error;
}

} // namespace Nerova
