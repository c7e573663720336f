// The registration groups of the GUI classes: type records, typed and
// attached properties with their metadata, routed events and name
// constants, built in a fixed order while the library loads.
#pragma once

namespace Nerova {

class LoadTimeRegistry;

class GUIRegistrations {
public:
    /// Runs every group in its order; the load-time routine calls it after
    /// the shared brushes.
    static void registerAll(LoadTimeRegistry& registry);
};

} // namespace Nerova
