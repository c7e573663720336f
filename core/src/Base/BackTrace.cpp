#include <Nerova/Base/BackTrace.h>

#include <NerovaSys/Base/StackTrace.h>

#include <cinttypes>
#include <cstdio>
#include <new>

namespace Nerova {
namespace {

// The lookups of the one instance, as plain functions so tests can swap
// them for their own.
Sys::SymbolLookup* g_lookup = nullptr;

bool systemFindModule(const void* address, char* name, std::size_t capacity) noexcept
{
    return g_lookup->findModule(address, name, capacity);
}

bool systemFindSymbol(
    const void* address, char* name, std::size_t capacity, std::uintptr_t* displacement) noexcept
{
    return g_lookup->findSymbol(address, name, capacity, displacement);
}

bool systemFindLine(const void* address, int* line) noexcept { return g_lookup->findLine(address, line); }

constexpr BackTrace::Functions kSystemFunctions = {
    Sys::captureStackBackTrace, systemFindModule, systemFindSymbol, systemFindLine};

} // namespace

BackTrace::BackTrace() noexcept
{
    g_lookup = &m_lookup;
    m_symbolsInitialised = m_lookup.initialize();
    m_functions = kSystemFunctions;
}

BackTrace& BackTrace::getInstance() noexcept
{
    alignas(BackTrace) static unsigned char storage[sizeof(BackTrace)];
    static BackTrace* instance = ::new (storage) BackTrace;
    return *instance;
}

namespace {

// Set up while the library loads, when memory is plentiful, rather than by
// the first exception, which may be an out-of-memory one.
[[maybe_unused]] const bool kBuiltAtLoad = (BackTrace::getInstance(), true);

} // namespace

bool BackTrace::areSymbolsAvailable() const noexcept
{
    return m_symbolsInitialised && m_functions.findModule != nullptr && m_functions.findSymbol != nullptr &&
        m_functions.findLine != nullptr;
}

int BackTrace::captureFrames(void** frames, int capacity) const noexcept
{
    if (m_functions.capture == nullptr) {
        return 0;
    }
    // Skip this function's own frame so the list starts at the caller.
    const int count = m_functions.capture(1, capacity, frames);
    return count < 0 ? 0 : (count > capacity ? capacity : count);
}

void BackTrace::formatFrames(void* const* frames, int count, char* buffer, std::size_t size) const noexcept
{
    if (buffer == nullptr || size == 0) {
        return;
    }
    buffer[0] = '\0';
    const bool symbols = areSymbolsAvailable();
    std::size_t used = 0;
    for (int i = 0; i < count && frames != nullptr && frames[i] != nullptr; ++i) {
        if (size - used <= 1) {
            break;
        }
        const void* address = frames[i];
        const auto value = reinterpret_cast<std::uintptr_t>(address);
        char module[NameCapacity];
        char symbol[NameCapacity];
        std::uintptr_t displacement = 0;
        int line = 0;
        char* out = buffer + used;
        const std::size_t room = size - used;
        int written;
        if (!symbols || !m_functions.findModule(address, module, sizeof module)) {
            written = std::snprintf(out, room, "0x%016" PRIXPTR " @ ??? @ ??? @ ???:???", value);
        } else if (!m_functions.findSymbol(address, symbol, sizeof symbol, &displacement)) {
            written = std::snprintf(out, room, "0x%016" PRIXPTR " @ %s @ ??? @ ???:???", value, module);
        } else if (!m_functions.findLine(address, &line)) {
            written = std::snprintf(out, room, "0x%016" PRIXPTR " @ %s @ %s @ %s+%d", value, module, symbol,
                symbol, static_cast<int>(displacement));
        } else {
            written = std::snprintf(
                out, room, "0x%016" PRIXPTR " @ %s @ %s @ XXXX:%d", value, module, symbol, line);
        }
        if (written < 0) {
            out[0] = '\0';
            break;
        }
        // Advance by what was actually written, not by what would have fit.
        used += static_cast<std::size_t>(written) < room ? static_cast<std::size_t>(written) : room - 1;
        // Without room for the line end the buffer is full: a following
        // frame would be glued to this line as a stray fragment.
        if (size - used < 3) {
            break;
        }
        buffer[used++] = '\r';
        buffer[used++] = '\n';
        buffer[used] = '\0';
    }
}

void BackTrace::setFunctionsForTesting(const Functions& functions) noexcept { m_functions = functions; }

void BackTrace::resetFunctionsForTesting() noexcept { m_functions = kSystemFunctions; }

} // namespace Nerova
