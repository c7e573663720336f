// What a window offers its events to.
#pragma once

#include <Nerova/Platform/PlatformEventArgs.h>

namespace Nerova::Platform {

class IEventListener {
public:
    /// True when the listener handled the event: later listeners do not see it.
    virtual bool onEvent(const PlatformEventArgs& e) = 0;
    virtual ~IEventListener() = default;
};

} // namespace Nerova::Platform
