// The owner of the graphics side: the graphics device textures are made on.
// One manager may be the process-wide current one, which texture creation
// falls back to when no manager is named.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Graphics/Device.h>

namespace Nerova {

class GraphicsManager : public RefObject {
public:
    /// Holds a reference to the device (ArgumentException when null).
    explicit GraphicsManager(Device* device);
    /// Stops being the current manager if it is.
    ~GraphicsManager() override;

    Device* getDevice() const { return m_device.get(); }

    /// The current manager, or null; it holds no reference.
    static GraphicsManager* getCurrent();
    /// Makes `manager` (null allowed) the current one.
    static void setCurrent(GraphicsManager* manager);

private:
    RefPtr<Device> m_device;
};

}  // namespace Nerova
