#include <Nerova/Log/Console.h>

namespace Nerova {

namespace {

// Nothing on this platform allocates a console: a process that has a terminal
// already uses it (the "already has a console" case), and a process without
// one, a game launched from a desktop, is better served by the log file than
// by a terminal window popping up. So the flag stays clear, and closing never
// touches the host's standard streams.
constinit bool g_allocated = false;

bool allocatePlatformConsole() { return false; }

struct ExitHook {
    ~ExitHook() { Console::close(); }
} exitHook;

} // namespace

void Console::open()
{
    if (g_allocated || !allocatePlatformConsole()) {
        return;
    }
    g_allocated = true;
}

void Console::close() { g_allocated = false; }

bool Console::isAllocated() { return g_allocated; }

} // namespace Nerova
