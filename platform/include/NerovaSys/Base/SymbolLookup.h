// Symbol, module and line lookup for code addresses of this process.
//
// The debug information is read with libdw (elfutils), loaded at run time
// so that a machine without it still runs: the lookups then fall back to the
// dynamic loader's own tables (exported symbols only, no lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Nerova::Sys {

class SymbolLookup {
public:
    SymbolLookup() noexcept;
    ~SymbolLookup();
    SymbolLookup(const SymbolLookup&) = delete;
    SymbolLookup& operator=(const SymbolLookup&) = delete;

    /// Prepares the lookups: loads libdw and reads the process's module map.
    /// True when lookups can be made (with libdw, or with the loader's tables
    /// when libdw is missing).
    bool initialize() noexcept;
    /// Internal test hook: prepares the lookups as on a machine without
    /// libdw, so that only the loader's tables answer.
    bool initializeWithoutDebugInfoForTesting() noexcept;
    /// Releases what initialize() set up; lookups fail afterwards.
    void cleanup() noexcept;
    /// True while libdw serves the lookups.
    bool hasDebugInfo() const noexcept;

    // The lookups take a return address, as captured from the stack, and
    // look at the call instruction just before it. Each writes a terminated,
    // possibly cut text and returns false when nothing is known. They are
    // serialised internally (libdw is not safe for concurrent use) and never
    // allocate through the engine's allocator.
    //
    // libdw ends the process when one of its allocations fails, so it is
    // asked only while the process can still map a generous reserve of
    // memory (see setHeadroomForTesting). Short of that, the loader's tables
    // answer (module and exported names, no lines) and the answer is not
    // kept, so the same address is looked up in full once memory is back.

    /// The file name (without directories) of the module holding the address.
    bool findModule(const void* address, char* name, std::size_t capacity) noexcept;
    /// The undecorated function name (namespaces and classes, no parameter
    /// list) and the distance of the address from the function's start.
    bool findSymbol(
        const void* address, char* name, std::size_t capacity, std::uintptr_t* displacement) noexcept;
    /// The source line of the call.
    bool findLine(const void* address, int* line) noexcept;

    /// Internal test hook: the bytes that must be mappable before libdw is
    /// asked (an impossible size makes every new lookup a short one). 0
    /// goes back to the default.
    void setHeadroomForTesting(std::size_t bytes) noexcept;

private:
    bool prepare(bool withDebugInfo) noexcept;

    struct State;
    std::unique_ptr<State> m_state;
};

/// Turns a mangled C++ name into the form a reader expects in a back trace:
/// demangled, without the parameter list, qualifiers or clone suffixes.
/// Names that are not mangled are copied. The result is terminated and cut
/// to `capacity`.
void undecorateSymbolName(const char* mangled, char* name, std::size_t capacity) noexcept;

} // namespace Nerova::Sys
