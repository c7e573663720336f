/*
 * Pairs a device texture with an engine bitmap of the same size and holds one reference on each
 * for its lifetime; create builds both from one texture format, and the destructor gives the
 * references back.
 */
#include <Nerova/Graphics/Texture.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Graphics/Bitmap.h>
#include <Nerova/Graphics/GraphicsManager.h>

namespace Nerova {

Texture* Texture::create(const Size& size, int format, int levels, GraphicsManager* manager)
{
    // Without an explicit manager the current one is used, and if none is set the check below
    // rejects the call.
    if (!manager) {
        manager = GraphicsManager::getCurrent();
    }
    VerifyArgument(manager != nullptr, __FILE__, __LINE__);
    VerifyArgument(size.width >= 0 && size.height >= 0, __FILE__, __LINE__);
    const int pixelFormat = Bitmap::pixelFormatOfTextureFormat(format);

    // The local holders give back their references on every path, so a
    // failure after the device made its texture leaks nothing.
    RefPtr<Device::ITexture> deviceTexture(manager->getDevice()->createTexture(size, levels, format));
    RefPtr<Bitmap> bitmap(new (MemoryFlag::Engine) Bitmap(size, pixelFormat, false));
    // The constructor adds its own references, so both objects survive when the local holders let
    // go on return.
    return new (MemoryFlag::Engine) Texture(manager, deviceTexture.get(), bitmap.get());
}

Texture::Texture(GraphicsManager* manager, Device::ITexture* deviceTexture, Bitmap* bitmap) :
    m_manager(manager), m_deviceTexture(deviceTexture), m_bitmap(bitmap)
{
    if (m_deviceTexture) {
        m_deviceTexture->addRef();
    }
    if (m_bitmap) {
        m_bitmap->addRef();
    }
}

Texture::~Texture()
{
    if (m_bitmap) {
        m_bitmap->release();
    }
    if (m_deviceTexture) {
        m_deviceTexture->release();
    }
}

int Texture::getFormat() const
{
    VerifyOperation(m_deviceTexture != nullptr, __FILE__, __LINE__);
    return m_deviceTexture->getFormat();
}

} // namespace Nerova
