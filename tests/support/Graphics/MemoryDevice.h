// The headless graphics device of the tests: textures are records in main
// memory. It counts what it makes and what is still alive, and can be told
// to refuse the next textures.
#pragma once

#include <Nerova/Graphics/Device.h>

#include <vector>

namespace Nerova::Testing {

class MemoryDevice : public Device {
public:
    class MemoryTexture : public Device::ITexture {
    public:
        MemoryTexture(MemoryDevice* device, const Size& size, int levels, int format);
        ~MemoryTexture() override;

        int getFormat() const override { return m_format; }
        const Size& getSize() const { return m_size; }
        int getLevels() const { return m_levels; }

    private:
        MemoryDevice* m_device;
        Size m_size;
        int m_levels;
        int m_format;
    };

    ITexture* createTexture(const Size& size, int levels, int format) override;

    /// The next `count` requests return null.
    void refuseNextTextures(int count) { m_refusals = count; }

    int getCreatedCount() const { return m_created; }
    int getLiveCount() const { return m_live; }
    /// The last texture made (it may be gone by now).
    const MemoryTexture* getLastTexture() const { return m_last; }

private:
    int m_refusals = 0;
    int m_created = 0;
    int m_live = 0;
    const MemoryTexture* m_last = nullptr;
};

} // namespace Nerova::Testing
