// A device texture together with its memory-side bitmap.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Graphics/Device.h>
#include <Nerova/Graphics/Size.h>

namespace Nerova {

class Bitmap;
class GraphicsManager;

class Texture : public RefObject {
public:
    /// A new texture with one reference for the caller, made on the device
    /// of `manager`, or of the current graphics manager when it is null.
    /// ArgumentException when there is no manager at all or the size is
    /// negative. A device that cannot make the texture leaves the device
    /// texture null; the bitmap is made either way, in the pixel format of
    /// the texture format.
    static Texture* create(const Size& size, int format, int levels, GraphicsManager* manager);

    /// The device texture's format; InvalidOperationException when the
    /// device made none.
    int getFormat() const;

    /// The manager it was made on; it holds no reference, so the manager
    /// outlives its textures.
    GraphicsManager* getManager() const { return m_manager; }
    Device::ITexture* getDeviceTexture() const { return m_deviceTexture; }
    Bitmap* getBitmap() const { return m_bitmap; }

protected:
    /// Takes a reference to each of the device texture and the bitmap that
    /// is not null.
    Texture(GraphicsManager* manager, Device::ITexture* deviceTexture, Bitmap* bitmap);
    /// Releases the bitmap, then the device texture.
    ~Texture() override;

private:
    GraphicsManager* m_manager;
    Device::ITexture* m_deviceTexture;
    Bitmap* m_bitmap;
};

} // namespace Nerova
