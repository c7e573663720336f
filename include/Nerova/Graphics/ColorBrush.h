// A solid colour brush, and the seven shared colour brushes that exist from
// load to exit.
#pragma once

#include <Nerova/Graphics/Brush.h>

namespace Nerova {

class LoadTimeRegistry;

class ColorBrush : public Brush {
public:
    static constexpr int Type = 1;

    /// Components in the order red, green, blue, alpha; nominally 0-1.
    ColorBrush(float red, float green, float blue, float alpha);

    int getType() const override;

    float getRed() const { return m_color[0]; }
    float getGreen() const { return m_color[1]; }
    float getBlue() const { return m_color[2]; }
    float getAlpha() const { return m_color[3]; }

    /// The shared brushes, built at load. They are never freed before
    /// exit: a release that a holder owes nobody cannot end them.
    static ColorBrush* White;
    static ColorBrush* Black;
    static ColorBrush* Gray;
    static ColorBrush* Red;
    static ColorBrush* Green;
    static ColorBrush* Blue;
    static ColorBrush* DimGray;

    /// Builds the shared brushes, in the order above, into the registry.
    static void registerStaticBrushes(LoadTimeRegistry& registry);

private:
    float m_color[4];
};

} // namespace Nerova
