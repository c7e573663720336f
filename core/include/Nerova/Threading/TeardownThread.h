// Work that something leaves behind when it ends and that whoever ended it
// need not wait for: freeing what many thousands of objects held, say. One
// piece runs at a time, on a thread of its own. Starting the next piece,
// wait(), and the end of the process (or the unloading of the library)
// each wait for the piece before.
#pragma once

#include <Nerova/Base/Delegate.h>

namespace Nerova::Threading {

class TeardownThread {
public:
    TeardownThread() = delete;

    /// Runs `work` on the teardown thread, once the piece before has ended.
    /// False, with nothing run, when no thread can be made: the caller then
    /// does the work itself. The work must not throw; what it throws anyway
    /// is dropped.
    static bool start(Delegate<void()> work);
    /// Returns once no teardown runs.
    static void wait();
};

} // namespace Nerova::Threading
