/*
 * Makes textures that only record their properties; they update the live count through their
 * device pointer, so the device must outlive them.
 */
#include "support/Graphics/MemoryDevice.h"

namespace Nerova::Testing {

MemoryDevice::MemoryTexture::MemoryTexture(MemoryDevice* device, const Size& size, int levels, int format) :
    m_device(device), m_size(size), m_levels(levels), m_format(format)
{
    ++m_device->m_live;
}

MemoryDevice::MemoryTexture::~MemoryTexture() { --m_device->m_live; }

Device::ITexture* MemoryDevice::createTexture(const Size& size, int levels, int format)
{
    // A refusal leaves the counts and last texture unchanged.
    if (m_refusals > 0) {
        --m_refusals;
        return nullptr;
    }
    auto* texture = new MemoryTexture(this, size, levels, format);
    ++m_created;
    m_last = texture;
    return texture;
}

} // namespace Nerova::Testing
