// The default messages of the exception classes, by error-name key.
#pragma once

#include <Nerova/Base/Common.h>
#include <Nerova/Base/String.h>

namespace Nerova {

/// Process-wide and read-only once built. The table is built when the
/// library is loaded (or by the first lookup, should another library's
/// static initialiser throw before that). The wide flavour holds the texts
/// as UTF-16; the narrow flavour holds them in the ANSI code page, converted
/// once when the table is built.
class ErrorMessageTable {
public:
    /// The number of entries, and their keys in the order they were added.
    static int getCount() noexcept;
    static const TChar* getKey(int index) noexcept;

    /// The default message of `key`, or an empty text when the key is not
    /// in the table. Never throws and never allocates, so exception
    /// constructors can use it when memory is exhausted.
    static const TChar* getText(const TChar* key) noexcept;

    /// The same as a string; the shared empty string for a missing key.
    static String getString(const String& key);

    /// Internal test hook: converts the narrow texts again, for the ANSI
    /// code page set since. Not for concurrent use with lookups.
    static void rebuildForTesting();
};

} // namespace Nerova
