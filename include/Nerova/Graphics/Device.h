// The graphics device as the engine's graphics side sees it: something that
// makes textures. Drawing devices and the headless memory device of the
// tests implement it.
#pragma once

#include <Nerova/Base/RefObject.h>
#include <Nerova/Graphics/Size.h>

namespace Nerova {

class Device : public RefObject {
public:
    /// A texture of the device.
    class ITexture : public RefObject {
    public:
        /// The device texture format code it was made with (0-7).
        virtual int getFormat() const = 0;
    };

    /// A new texture with one reference for the caller, or null when the
    /// device cannot make it. Format 1 is four bytes per pixel.
    virtual ITexture* createTexture(const Size& size, int levels, int format) = 0;
};

} // namespace Nerova
