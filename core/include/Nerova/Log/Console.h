// The process's console window. A process started from a terminal already has
// one, so there is nothing to allocate; a process without one gets none on
// this platform (the engine's output goes to the log file instead). The
// host's standard streams are never closed.
#pragma once

namespace Nerova {

class Console {
public:
    /// Allocates a console when the process has none and the platform can
    /// make one; otherwise does nothing.
    static void open();
    /// Gives back what open allocated, leaving the host's streams as they were.
    static void close();
    /// Whether open allocated a console that close has not given back.
    static bool isAllocated();
};

} // namespace Nerova
