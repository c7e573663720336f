/*
 * Keeps input state that all threads share: the keys held down, the cursor display count and the
 * window with the mouse capture. Keys and count are atomics and need no lock, while the capture is
 * a field of the window registry and is used under its mutex.
 */
#include <NerovaSys/Window/InputState.h>
#include <NerovaSys/Window/WindowMessages.h>

#include "WindowRegistry.h"

#include <array>
#include <atomic>

namespace Nerova::Sys {

namespace {

std::array<std::atomic<bool>, 256> keysDown{};
std::atomic<int> cursorCount{0};

// Does no range check, so callers must pass 0 to 255.
bool held(int virtualKey) { return keysDown[static_cast<std::size_t>(virtualKey)].load(); }

} // namespace

void setKeyDown(int virtualKey, bool down)
{
    if (virtualKey <= 0 || virtualKey > 0xFF) return;
    keysDown[static_cast<std::size_t>(virtualKey)].store(down);
}

std::int16_t keyState(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 0xFF) return 0;
    bool down = held(virtualKey);
    // The generic modifier keys stand for either of their two keys.
    if (virtualKey == VirtualKey::Shift)
        down = down || held(VirtualKey::LeftShift) || held(VirtualKey::RightShift);
    if (virtualKey == VirtualKey::Control)
        down = down || held(VirtualKey::LeftControl) || held(VirtualKey::RightControl);
    if (virtualKey == VirtualKey::Alt) down = down || held(VirtualKey::LeftAlt) || held(VirtualKey::RightAlt);
    // Only the top bit is set, which makes the result negative (-32768) for a key that is down.
    return down ? static_cast<std::int16_t>(0x8000) : std::int16_t{0};
}

void releaseAllKeys()
{
    // Keys are cleared one by one, so another thread can briefly see some released and others
    // still down.
    for (auto& key : keysDown) key.store(false);
}

WindowHandle setCapture(WindowHandle window)
{
    Detail::WindowRegistry& registry = Detail::WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    WindowHandle previous = registry.capture;
    registry.capture = window;
    return previous;
}

bool releaseCapture()
{
    Detail::WindowRegistry& registry = Detail::WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const bool had = registry.capture != nullptr;
    registry.capture = nullptr;
    return had;
}

WindowHandle captureWindow()
{
    Detail::WindowRegistry& registry = Detail::WindowRegistry::instance();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.capture;
}

// Returns the count after the change: two hides from 0 give -1 and -2, and two shows are then
// needed to reach 0 again.
int showCursor(bool show) { return show ? ++cursorCount : --cursorCount; }

int cursorDisplayCount() { return cursorCount.load(); }

} // namespace Nerova::Sys
