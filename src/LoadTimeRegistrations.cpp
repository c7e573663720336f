// The one routine that builds the library's load-time objects, in their
// fixed order, and destroys them in reverse at exit. Keeping it in one place
// (rather than in static objects spread over many files) makes the order
// independent of the order the files are linked in.
#include <Nerova/LoadTimeRegistry.h>

#include <Nerova/CoreObject.h>
#include <Nerova/Documents/DocumentRegistrations.h>
#include <Nerova/EventArgs.h>
#include <Nerova/GUI/GUIRegistrations.h>
#include <Nerova/Graphics/ColorBrush.h>

namespace Nerova {

namespace {

constinit LoadTimeRegistry loadedRegistry;

struct LoadTimeRegistrations {
    LoadTimeRegistrations()
    {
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
    }

    ~LoadTimeRegistrations() { loadedRegistry.destroyAll(); }
};

LoadTimeRegistrations registrations;

} // namespace

const LoadTimeRegistry& LoadTimeRegistry::getLoaded() { return loadedRegistry; }

} // namespace Nerova
