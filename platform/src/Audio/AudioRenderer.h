#pragma once

#include <cstdint>

namespace Nerova::Sys {

// How a renderer tells an output that rests that there is something to play
// again. Called from any thread, perhaps with a lock of the renderer's held:
// it only signals.
class RenderWaker {
public:
    virtual void wake() = 0;

protected:
    ~RenderWaker() = default;
};

// What an output pulls its samples from.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    // Fills `frames` interleaved float frames of the agreed format.
    virtual void render(float* interleaved, uint32_t frames) = 0;
    // True when rendering now would give nothing but silence and move nothing
    // on: the output may then pull nothing until `waker` is woken, once, as
    // soon as there is something to play. Each call withdraws the waker left
    // by the one before; an output that rests withdraws its own (nullptr)
    // before it stops. A renderer that cannot tell keeps the output pulling.
    virtual bool restUntilWork(RenderWaker* waker)
    {
        (void)waker;
        return false;
    }
};

} // namespace Nerova::Sys
