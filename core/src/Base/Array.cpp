#include <Nerova/Base/Array.h>

#include <Nerova/Base/Exception.h>

namespace Nerova::ArrayErrors {

// The throw sites record the caller's position (the array header), so the
// templates stay free of the exception header.
void throwOutOfRange(const char* file, int line)
{
    OutOfRangeException error;
    error.setSourceLocation(file, line);
    throw error;
}

void throwEmpty(const char* file, int line)
{
    InvalidOperationException error;
    error.setSourceLocation(file, line);
    throw error;
}

} // namespace Nerova::ArrayErrors
