// The disk as one of the file manager's sources, so that the disk and the
// archives are searched by one loop in the configured order.
#pragma once

#include <Nerova/IO/IArchive.h>

namespace Nerova {

class DummyArchive : public IArchive {
public:
    /// A file (not a directory) at the path.
    bool existsFile(const String& fullPath) override;
    /// A read-only FileStream over the path; with `deferring` the file opens
    /// on first use.
    bool tryCreateStream(const String& fullPath, Stream** stream, bool deferring) override;
};

} // namespace Nerova
