/*
 * Computes the frame around a client area from style bits, and grows a client rectangle to the
 * outer one by the same insets that WindowRecord subtracts.
 */
#include <NerovaSys/Window/WindowStyles.h>

namespace Nerova::Sys {

FrameInsets frameInsets(std::uint32_t style, std::uint32_t exStyle)
{
    std::int32_t border = 0;
    // A sizing border takes precedence over a fixed one; the two are not added.
    if (style & WindowStyle::ThickFrame)
        border = SizingBorderWidth;
    else if (style & (WindowStyle::Border | WindowStyle::DialogFrame))
        border = FixedBorderWidth;
    if (exStyle & WindowExStyle::DialogModalFrame) border += ModalFrameWidth;
    // All bits of the Caption mask must be set; a partial match adds no title bar.
    const bool titled = (style & WindowStyle::Caption) == WindowStyle::Caption;
    return FrameInsets{border, border + (titled ? CaptionHeight : 0), border, border};
}

Rect adjustWindowRect(const Rect& client, std::uint32_t style, std::uint32_t exStyle)
{
    const FrameInsets f = frameInsets(style, exStyle);
    return Rect{client.left - f.left, client.top - f.top, client.right + f.right, client.bottom + f.bottom};
}

} // namespace Nerova::Sys
