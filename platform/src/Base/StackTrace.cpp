#include <NerovaSys/Base/StackTrace.h>

#include <unwind.h>

#include <cstdint>

namespace Nerova::Sys {
namespace {

struct CaptureState {
    int toSkip;
    int capacity;
    int count;
    void** frames;
};

_Unwind_Reason_Code collectFrame(_Unwind_Context* context, void* argument)
{
    auto* state = static_cast<CaptureState*>(argument);
    const std::uintptr_t address = _Unwind_GetIP(context);
    if (address == 0) {
        return _URC_END_OF_STACK;
    }
    if (state->toSkip > 0) {
        --state->toSkip;
        return _URC_NO_REASON;
    }
    if (state->count >= state->capacity) {
        return _URC_END_OF_STACK;
    }
    state->frames[state->count++] = reinterpret_cast<void*>(address);
    return _URC_NO_REASON;
}

} // namespace

// Not inlined: the first unwound frame must be this function's own, which
// is skipped so that the list starts at the caller.
__attribute__((noinline)) int captureStackBackTrace(
    int framesToSkip, int framesToCapture, void** frames) noexcept
{
    if (frames == nullptr || framesToCapture <= 0) {
        return 0;
    }
    CaptureState state{framesToSkip < 0 ? 1 : framesToSkip + 1, framesToCapture, 0, frames};
    _Unwind_Backtrace(collectFrame, &state);
    return state.count;
}

} // namespace Nerova::Sys
