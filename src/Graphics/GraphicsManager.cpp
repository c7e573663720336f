#include <Nerova/Graphics/GraphicsManager.h>

#include <Nerova/Base/Exception.h>

#include <atomic>

namespace Nerova {

namespace {

// Read by whichever thread creates a texture, written by the manager's
// owner; nothing else guards it.
std::atomic<GraphicsManager*> currentManager{nullptr};

}  // namespace

GraphicsManager::GraphicsManager(Device* device) : m_device(device, true)
{
    VerifyArgument(device != nullptr, __FILE__, __LINE__);
}

GraphicsManager::~GraphicsManager()
{
    // A destroyed manager must not stay reachable as the current one.
    GraphicsManager* self = this;
    currentManager.compare_exchange_strong(self, nullptr);
}

GraphicsManager* GraphicsManager::getCurrent()
{
    return currentManager.load();
}

void GraphicsManager::setCurrent(GraphicsManager* manager)
{
    currentManager.store(manager);
}

}  // namespace Nerova
