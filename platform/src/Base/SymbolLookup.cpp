#include <NerovaSys/Base/SymbolLookup.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

namespace Nerova::Sys {
namespace {

/// Copies `text` (or its first `length` bytes) into `buffer`, cut to fit and
/// always terminated.
void copyText(const char* text, std::size_t length, char* buffer, std::size_t capacity)
{
    if (capacity == 0) {
        return;
    }
    const std::size_t count = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(buffer, text, count);
    buffer[count] = '\0';
}

void copyText(const char* text, char* buffer, std::size_t capacity)
{
    copyText(text, std::strlen(text), buffer, capacity);
}

const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

/// Length of `name` once the trailing suffixes that are no part of the
/// function's name are removed: " [clone .cold]", cv and reference
/// qualifiers, then the parameter list.
std::size_t undecoratedLength(const char* name)
{
    std::size_t end = std::strlen(name);
    auto endsWith = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return end >= n && std::memcmp(name + end - n, suffix, n) == 0;
    };
    for (bool again = true; again;) {
        again = false;
        while (end > 0 && name[end - 1] == ']') {
            // " [clone .constprop.0]" and the like, possibly several.
            std::size_t open = end - 1;
            while (open > 0 && name[open] != '[') {
                --open;
            }
            if (name[open] != '[') {
                break;
            }
            end = open;
            while (end > 0 && name[end - 1] == ' ') {
                --end;
            }
            again = true;
        }
        for (const char* qualifier : {" const", " volatile", " &&", " &", " noexcept"}) {
            if (endsWith(qualifier)) {
                end -= std::strlen(qualifier);
                again = true;
            }
        }
    }
    if (end == 0 || name[end - 1] != ')') {
        return end;
    }
    // Walk back to the parenthesis that opens the parameter list.
    int depth = 0;
    for (std::size_t i = end; i > 0; --i) {
        const char c = name[i - 1];
        if (c == ')') {
            ++depth;
        } else if (c == '(') {
            if (--depth == 0) {
                // The pair that closes the name ("operator()") stays: only the
                // outermost trailing pair is the parameter list.
                return i > 1 ? i - 1 : end;
            }
        }
    }
    return end;
}

// The libdw entry points, resolved from the library loaded at run time.
struct DwApi {
    decltype(&dwfl_begin) begin = nullptr;
    decltype(&dwfl_end) end = nullptr;
    decltype(&dwfl_report_begin) reportBegin = nullptr;
    decltype(&dwfl_report_end) reportEnd = nullptr;
    decltype(&dwfl_linux_proc_report) procReport = nullptr;
    decltype(&dwfl_linux_proc_find_elf) procFindElf = nullptr;
    decltype(&dwfl_addrmodule) addrModule = nullptr;
    decltype(&dwfl_module_info) moduleInfo = nullptr;
    decltype(&dwfl_module_addrinfo) moduleAddrInfo = nullptr;
    decltype(&dwfl_module_getsrc) moduleGetSrc = nullptr;
    decltype(&dwfl_lineinfo) lineInfo = nullptr;

    bool resolve(void* library)
    {
        bool ok = true;
        auto get = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            ok = ok && function != nullptr;
        };
        get(begin, "dwfl_begin");
        get(end, "dwfl_end");
        get(reportBegin, "dwfl_report_begin");
        get(reportEnd, "dwfl_report_end");
        get(procReport, "dwfl_linux_proc_report");
        get(procFindElf, "dwfl_linux_proc_find_elf");
        get(addrModule, "dwfl_addrmodule");
        get(moduleInfo, "dwfl_module_info");
        get(moduleAddrInfo, "dwfl_module_addrinfo");
        get(moduleGetSrc, "dwfl_module_getsrc");
        get(lineInfo, "dwfl_lineinfo");
        return ok;
    }
};

// Separate debug files are not searched: the engine's own modules carry
// their line tables, and the standard search could reach out to a network
// debug-info server from inside an exception constructor.
int noSeparateDebugInfo(
    Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**)
{
    return -1;
}

} // namespace

struct SymbolLookup::State {
    std::mutex mutex;
    void* library = nullptr; // libdw, owned
    DwApi api;
    Dwfl_Callbacks callbacks{};
    Dwfl* dwfl = nullptr;

    // libdw stays loaded to the end of the process: it keeps thread-local
    // state, and unloading it at exit leaves a stale thread-local slot behind
    // for whatever runs after the static destructors (a leak checker walking
    // every thread's storage, for one).
    ~State()
    {
        if (dwfl != nullptr) {
            api.end(dwfl);
        }
    }

    bool reportModules()
    {
        api.reportBegin(dwfl);
        const int failed = api.procReport(dwfl, getpid());
        return api.reportEnd(dwfl, nullptr, nullptr) == 0 && failed == 0;
    }

    void openDebugInfo()
    {
        library = dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return;
        }
        if (!api.resolve(library)) {
            dlclose(library);
            library = nullptr;
            return;
        }
        callbacks.find_elf = api.procFindElf;
        callbacks.find_debuginfo = noSeparateDebugInfo;
        dwfl = api.begin(&callbacks);
        if (dwfl != nullptr && !reportModules()) {
            api.end(dwfl);
            dwfl = nullptr;
        }
    }

    /// The libdw module of an address that the loader knows (`info` holds
    /// what the loader says of it). The loader is asked first because libdw
    /// stretches the last module of the map over the unmapped space after it,
    /// up to the stack. A module loaded after the map was read is found by
    /// reading the map again.
    Dwfl_Module* moduleOf(Dwarf_Addr address, const Dl_info& info)
    {
        if (dwfl == nullptr || info.dli_fbase == nullptr) {
            return nullptr;
        }
        Dwfl_Module* module = api.addrModule(dwfl, address);
        if (module == nullptr && reportModules()) {
            clearCache(); // the map changed
            module = api.addrModule(dwfl, address);
        }
        return module;
    }

    /// What is known of one return address.
    struct Description {
        Dwarf_Addr address = 0; // 0: the slot is empty
        bool moduleKnown = false;
        bool symbolKnown = false;
        bool lineKnown = false;
        char module[128] = {};
        char symbol[256] = {};
        std::uintptr_t displacement = 0;
        int line = 0;
    };

    // The symbol search of libdw walks a module's whole symbol table, tens of
    // microseconds per frame in a large program; throw sites repeat, so the
    // answers are kept per address.
    // Four ways per set, so the few frames of one trace that share a set do
    // not keep evicting each other.
    static constexpr std::size_t kCacheSets = 64;
    static constexpr std::size_t kCacheWays = 4;
    Description cache[kCacheSets][kCacheWays];
    unsigned char nextVictim[kCacheSets] = {};

    void clearCache()
    {
        for (auto& set : cache) {
            for (Description& slot : set) {
                slot.address = 0;
            }
        }
    }

    // What libdw needs at most for one lookup: the module's file mapped
    // whole (the engine's own are a few megabytes with their line tables),
    // its symbol table and the line table of one compilation unit, and the
    // thread-local data of libdw and libelf on a thread that never used them.
    static constexpr std::size_t kDefaultHeadroom = 64u << 20;
    std::size_t headroom = kDefaultHeadroom;
    /// The answer given when libdw is not asked, kept only until the caller
    /// has copied it (under the mutex).
    Description uncached;

    /// True when the process can still map `headroom` bytes. A probe, not a
    /// reservation: it tells a process at its address-space or commit limit
    /// from one with room, which is what keeps libdw from being asked when
    /// its allocations would fail.
    bool hasHeadroom() const
    {
        void* probe = mmap(nullptr, headroom, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (probe == MAP_FAILED) {
            return false;
        }
        munmap(probe, headroom);
        return true;
    }

    /// The description of a return address, from the cache or looked up.
    /// Called with the mutex held.
    const Description& describe(const void* returnAddress)
    {
        const auto address = reinterpret_cast<Dwarf_Addr>(returnAddress);
        const std::size_t set = static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> 58);
        for (Description& way : cache[set]) {
            if (way.address == address) {
                return way;
            }
        }
        // libdw ends the process when an allocation of its own fails: short
        // of memory, only the loader's tables answer, and the answer is not
        // kept, so that the address is described in full later.
        if (dwfl != nullptr && !hasHeadroom()) {
            uncached = lookUp(address, false);
            return uncached;
        }
        Description& slot = cache[set][nextVictim[set]];
        nextVictim[set] = static_cast<unsigned char>((nextVictim[set] + 1) % kCacheWays);
        slot = lookUp(address, dwfl != nullptr);
        return slot;
    }

    /// Looks a return address up through libdw when `withDebugInfo`, else
    /// through the loader's tables alone.
    Description lookUp(Dwarf_Addr address, bool withDebugInfo)
    {
        // A call lies before its return address: the call instruction's last
        // byte belongs to the calling function and line even when the call is
        // the function's last instruction.
        const Dwarf_Addr call = address - 1;
        Description found;
        found.address = address;
        // Addresses outside every loaded object (the stack, the heap) are
        // described as unknown.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(call), &info) == 0) {
            return found;
        }
        Dwfl_Module* module = withDebugInfo ? moduleOf(call, info) : nullptr;
        const char* moduleName = module != nullptr
            ? api.moduleInfo(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
            : nullptr;
        if (moduleName == nullptr) {
            moduleName = info.dli_fname != nullptr && info.dli_fname[0] != '\0' ? info.dli_fname : nullptr;
        }
        if (moduleName != nullptr) {
            found.moduleKnown = true;
            copyText(baseName(moduleName), found.module, sizeof found.module);
        }

        const char* symbolName = nullptr;
        Dwarf_Addr start = 0;
        if (module != nullptr) {
            GElf_Off offset = 0;
            GElf_Sym symbol{};
            symbolName = api.moduleAddrInfo(module, call, &offset, &symbol, nullptr, nullptr, nullptr);
            start = call - offset;
        }
        if (symbolName == nullptr && info.dli_sname != nullptr) {
            symbolName = info.dli_sname;
            start = reinterpret_cast<Dwarf_Addr>(info.dli_saddr);
        }
        if (symbolName != nullptr) {
            found.symbolKnown = true;
            undecorateSymbolName(symbolName, found.symbol, sizeof found.symbol);
            found.displacement = static_cast<std::uintptr_t>(address - start);
        }

        if (module != nullptr) {
            Dwfl_Line* record = api.moduleGetSrc(module, call);
            int number = 0;
            if (record != nullptr &&
                api.lineInfo(record, nullptr, &number, nullptr, nullptr, nullptr) != nullptr && number > 0) {
                found.lineKnown = true;
                found.line = number;
            }
        }
        return found;
    }
};

SymbolLookup::SymbolLookup() noexcept = default;

SymbolLookup::~SymbolLookup() = default;

bool SymbolLookup::initialize() noexcept { return prepare(true); }

bool SymbolLookup::initializeWithoutDebugInfoForTesting() noexcept { return prepare(false); }

bool SymbolLookup::prepare(bool withDebugInfo) noexcept
{
    if (m_state) {
        return true;
    }
    std::unique_ptr<State> state(new (std::nothrow) State);
    if (!state) {
        return false;
    }
    if (withDebugInfo) {
        state->openDebugInfo();
    }
    m_state = std::move(state);
    return true;
}

void SymbolLookup::cleanup() noexcept { m_state.reset(); }

bool SymbolLookup::hasDebugInfo() const noexcept { return m_state && m_state->dwfl != nullptr; }

bool SymbolLookup::findModule(const void* address, char* name, std::size_t capacity) noexcept
{
    if (!m_state || address == nullptr) {
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    const State::Description& found = m_state->describe(address);
    if (found.moduleKnown) {
        copyText(found.module, name, capacity);
    }
    return found.moduleKnown;
}

bool SymbolLookup::findSymbol(
    const void* address, char* name, std::size_t capacity, std::uintptr_t* displacement) noexcept
{
    if (!m_state || address == nullptr) {
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    const State::Description& found = m_state->describe(address);
    if (found.symbolKnown) {
        copyText(found.symbol, name, capacity);
        if (displacement != nullptr) {
            *displacement = found.displacement;
        }
    }
    return found.symbolKnown;
}

bool SymbolLookup::findLine(const void* address, int* line) noexcept
{
    if (!m_state || address == nullptr) {
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    const State::Description& found = m_state->describe(address);
    if (found.lineKnown && line != nullptr) {
        *line = found.line;
    }
    return found.lineKnown;
}

void SymbolLookup::setHeadroomForTesting(std::size_t bytes) noexcept
{
    if (m_state) {
        std::lock_guard lock(m_state->mutex);
        m_state->headroom = bytes != 0 ? bytes : State::kDefaultHeadroom;
    }
}

void undecorateSymbolName(const char* mangled, char* name, std::size_t capacity) noexcept
{
    if (capacity == 0) {
        return;
    }
    if (mangled == nullptr) {
        name[0] = '\0';
        return;
    }
    // The demangler allocates with malloc; under memory pressure it fails and
    // the mangled name is shown instead.
    int status = 0;
    char* demangled = mangled[0] == '_' && mangled[1] == 'Z'
        ? abi::__cxa_demangle(mangled, nullptr, nullptr, &status)
        : nullptr;
    if (demangled != nullptr && status == 0) {
        copyText(demangled, undecoratedLength(demangled), name, capacity);
    } else {
        copyText(mangled, name, capacity);
    }
    std::free(demangled);
}

} // namespace Nerova::Sys
