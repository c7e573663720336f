// The member an element keeps for each of its routed events: the handlers
// attached to that event on that element.
#pragma once

#include <functional>
#include <vector>

namespace Nerova {

class RoutedEventArgs;

class RoutedEventSlot {
public:
    /// True when the handler handled the event.
    using Handler = std::function<bool(RoutedEventArgs* args)>;

    RoutedEventSlot() = default;
    virtual ~RoutedEventSlot() = default;
    RoutedEventSlot(const RoutedEventSlot&) = delete;
    RoutedEventSlot& operator=(const RoutedEventSlot&) = delete;

    /// Offers the event to the handlers in the order they were added, until
    /// one handles it; true when one did.
    virtual bool raise(RoutedEventArgs* args)
    {
        for (const Handler& handler : m_handlers) {
            if (handler(args)) {
                return true;
            }
        }
        return false;
    }

    void addHandler(Handler handler) { m_handlers.push_back(std::move(handler)); }
    int getHandlerCount() const { return static_cast<int>(m_handlers.size()); }

private:
    std::vector<Handler> m_handlers;
};

} // namespace Nerova
