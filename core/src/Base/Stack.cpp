/*
 * Builds and throws the empty-stack error, carrying the file and line passed in.
 */
#include <Nerova/Base/Stack.h>

#include <Nerova/Base/Exception.h>

namespace Nerova::StackErrors {

void throwEmpty(const char* file, int line)
{
    InvalidOperationException error;
    error.setSourceLocation(file, line);
    throw error;
}

} // namespace Nerova::StackErrors
