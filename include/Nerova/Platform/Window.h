// An engine window, whatever system window lies under it.
#pragma once

#include <Nerova/Base/RefObject.h>

#include <cstdint>

namespace Nerova::Platform {

class IEventListener;

struct WindowSize {
    int32_t width = 0;
    int32_t height = 0;
};

class Window : public RefObject {
public:
    /// The client area's size.
    virtual WindowSize getSize() = 0;
    virtual void setFullScreenEnabled(bool enabled) = 0;
    virtual bool isFullScreenEnabled() const = 0;
    virtual bool isActive() const = 0;
    virtual void setCursorVisible(bool visible) = 0;
    virtual void captureMouse() = 0;
    virtual void releaseMouseCapture() = 0;
    /// Listeners hear events in ascending priority; two listeners cannot
    /// share a priority (ArgumentException).
    virtual void addEventListener(IEventListener* listener, int priority) = 0;
    /// Removes every registration of the listener.
    virtual void removeEventListener(IEventListener* listener) = 0;
};

} // namespace Nerova::Platform
