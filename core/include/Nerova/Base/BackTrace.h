// The process's stack capture and symboliser, used by every exception.
#pragma once

#include <NerovaSys/Base/SymbolLookup.h>

#include <cstddef>
#include <cstdint>

namespace Nerova {

class BackTrace {
public:
    /// The system calls behind the back trace. Tests replace them to reach
    /// the forms a real process rarely shows (no capture, failed lookups).
    /// A null capture means no frames are captured; a null lookup means
    /// symbols are not available.
    struct Functions {
        int (*capture)(int framesToSkip, int framesToCapture, void** frames) noexcept;
        bool (*findModule)(const void* address, char* name, std::size_t capacity) noexcept;
        bool (*findSymbol)(
            const void* address, char* name, std::size_t capacity, std::uintptr_t* displacement) noexcept;
        bool (*findLine)(const void* address, int* line) noexcept;
    };

    /// Characters of a module or symbol name.
    static constexpr std::size_t NameCapacity = 260;

    /// Built on first use (thread-safe) and never destroyed, so exceptions
    /// thrown by static destructors at exit still get their trace.
    static BackTrace& getInstance() noexcept;

    BackTrace(const BackTrace&) = delete;
    BackTrace& operator=(const BackTrace&) = delete;

    /// True when symbol set-up succeeded and every lookup is present.
    bool areSymbolsAvailable() const noexcept;

    /// Captures up to `capacity` return addresses of the caller's stack,
    /// innermost first: the first is the return address into the caller.
    /// 0 when capture is not available.
    int captureFrames(void** frames, int capacity) const noexcept;

    /// Writes one line per frame into `buffer` (`size` bytes), each ending
    /// with "\r\n" while at least 3 bytes are left, in the first form that
    /// applies:
    ///   0x<address> @ ??? @ ??? @ ???:???           (no symbols, unknown module)
    ///   0x<address> @ <module> @ ??? @ ???:???      (unknown function)
    ///   0x<address> @ <module> @ <function> @ <function>+<displacement>
    ///   0x<address> @ <module> @ <function> @ XXXX:<line>
    /// The address is 16 upper-case hexadecimal digits. A null frame ends the
    /// list; the text is cut to the buffer and always terminated. Allocates
    /// nothing through the engine's allocator.
    void formatFrames(void* const* frames, int count, char* buffer, std::size_t size) const noexcept;

    /// The functions in use.
    const Functions& getFunctions() const noexcept { return m_functions; }

    /// Internal test hooks: use other functions (for example without
    /// capture, so exceptions carry no frames), or go back to the system's.
    /// Not for concurrent use with exception construction.
    void setFunctionsForTesting(const Functions& functions) noexcept;
    void resetFunctionsForTesting() noexcept;

private:
    BackTrace() noexcept;
    ~BackTrace() = default;

    Sys::SymbolLookup m_lookup;
    bool m_symbolsInitialised = false;
    Functions m_functions{};
};

} // namespace Nerova
