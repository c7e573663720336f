/*
 * Serves plain files from the file system as one more archive, so that FileManager can search
 * directories and opened archives through a single list.
 */
#include <Nerova/IO/DummyArchive.h>

#include <Nerova/Base/Memory.h>
#include <Nerova/IO/FileStream.h>
#include <Nerova/IO/FileSystem.h>

namespace Nerova {

bool DummyArchive::existsFile(const String& fullPath) { return FileSystem::exists(fullPath.getCStr()); }

bool DummyArchive::tryCreateStream(const String& fullPath, Stream** stream, bool deferring)
{
    // A missing file gives false and leaves *stream untouched, and FileManager then tries its next
    // archive.
    if (!FileSystem::exists(fullPath.getCStr())) {
        return false;
    }
    FileOpenFlags flags = FileOpenFlags::Read;
    if (deferring) {
        flags = flags | FileOpenFlags::Deferring;
    }
    *stream = new (MemoryFlag::Engine) FileStream(fullPath.getCStr(), flags);
    return true;
}

} // namespace Nerova
