// A source of files for the file manager: a registered archive, or the disk
// itself. Lookups take a canonical full path and may come from any thread
// once registration is over.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/String.h>

namespace Nerova {

class Stream;

class IArchive : public RefObject {
public:
    /// True when the source holds the file.
    virtual bool existsFile(const String& fullPath) = 0;
    /// True and a new stream over the file (one reference, owned by the
    /// caller) when the source holds it; false, and `stream` untouched,
    /// otherwise. `deferring` asks for a stream that opens on first use
    /// where the source can tell existence without opening.
    virtual bool tryCreateStream(const String& fullPath, Stream** stream, bool deferring) = 0;
};

} // namespace Nerova
