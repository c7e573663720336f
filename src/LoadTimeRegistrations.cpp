// The one routine that builds the library's load-time objects, in their
// fixed order, and destroys them in reverse at exit. Keeping it in one place
// (rather than in static objects spread over many files) makes the order
// independent of the order the files are linked in.
#include <Nerova/LoadTimeRegistry.h>

#include <Nerova/Base/MemoryReserve.h>

#include <Nerova/CoreObject.h>
#include <Nerova/Documents/DocumentRegistrations.h>
#include <Nerova/EventArgs.h>
#include <Nerova/GUI/GUIRegistrations.h>
#include <Nerova/Graphics/ColorBrush.h>

#include <mutex>

namespace Nerova {

namespace {

constinit LoadTimeRegistry loadedRegistry;

// Builds them all, or none: a build that runs out of memory part-way
// destroys what it built, and is tried again before an application starts.
bool buildAll() noexcept
{
    // Without room to raise, the first failed allocation could not even be
    // caught: the build waits for memory.
    if (!MemoryReserve::refill()) {
        return false;
    }
    try {
        // The object model's own records: everything below links to them.
        CoreObject::getCoreObjectTypeInfo();
        RoutedEventArgs::getClassTypeInfo();
        PropertyChangedEventArgs::getClassTypeInfo();

        // The shared colour brushes, which need only the CoreObject record.
        ColorBrush::registerStaticBrushes(loadedRegistry);

        // The GUI groups, in their fixed order.
        GUIRegistrations::registerAll(loadedRegistry);

        // The document registrations follow the GUI groups: call them here.
        Documents::registerDocumentTypes(loadedRegistry);
        return true;
    } catch (...) {
        // A library loaded while memory ran short must not end the host
        // from its loader.
        loadedRegistry.destroyAll();
        return false;
    }
}

std::mutex& buildMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool s_built = false;

struct LoadTimeRegistrations {
    LoadTimeRegistrations() noexcept
    {
        // Before anything here can run out: room to raise when it does.
        MemoryReserve::prepare();
        s_built = buildAll();
    }

    ~LoadTimeRegistrations() { loadedRegistry.destroyAll(); }
};

LoadTimeRegistrations registrations;

} // namespace

bool LoadTimeRegistry::ensureLoaded() noexcept
{
    std::lock_guard<std::mutex> lock(buildMutex());
    if (!s_built) {
        s_built = buildAll();
    }
    return s_built;
}

const LoadTimeRegistry& LoadTimeRegistry::getLoaded() { return loadedRegistry; }

} // namespace Nerova
