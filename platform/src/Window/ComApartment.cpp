/*
 * Counts nested initialize() calls per thread and for the whole process; a thread's outermost call
 * returns Initialised, and a surplus uninitialize() changes neither count.
 */
#include <NerovaSys/Window/ComApartment.h>

#include <atomic>

namespace Nerova::Sys {

namespace {

thread_local int depth = 0;
std::atomic<int> totalDepth{0};

} // namespace

ComApartment::Result ComApartment::initialize()
{
    ++depth;
    ++totalDepth;
    return depth == 1 ? Result::Initialised : Result::AlreadyInitialised;
}

void ComApartment::uninitialize()
{
    if (depth == 0) return;
    --depth;
    --totalDepth;
}

int ComApartment::threadDepth() { return depth; }

int ComApartment::processDepth() { return totalDepth.load(); }

} // namespace Nerova::Sys
