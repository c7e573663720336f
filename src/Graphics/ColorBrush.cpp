#include <Nerova/Graphics/ColorBrush.h>

#include <Nerova/LoadTimeRegistry.h>

#include <atomic>

namespace Nerova {

namespace {

// A shared brush in static storage. Holders count their references as on
// any brush, but the count never falls below the one the library keeps, so
// an unbalanced release (adopting a shared brush without adding a
// reference) cannot free memory that was never allocated.
class SharedColorBrush final : public ColorBrush {
public:
    using ColorBrush::ColorBrush;

    int32_t getReferenceCount() const override { return m_count.load(); }
    int32_t addRef() override { return m_count.fetch_add(1) + 1; }
    int32_t release() override
    {
        int32_t count = m_count.load();
        while (count > 1 && !m_count.compare_exchange_weak(count, count - 1)) { }
        return count > 1 ? count - 1 : 1;
    }

private:
    std::atomic<int32_t> m_count{1};
};

LoadTimeStorage<SharedColorBrush> whiteStorage;
LoadTimeStorage<SharedColorBrush> blackStorage;
LoadTimeStorage<SharedColorBrush> grayStorage;
LoadTimeStorage<SharedColorBrush> redStorage;
LoadTimeStorage<SharedColorBrush> greenStorage;
LoadTimeStorage<SharedColorBrush> blueStorage;
LoadTimeStorage<SharedColorBrush> dimGrayStorage;

} // namespace

ColorBrush* ColorBrush::White = nullptr;
ColorBrush* ColorBrush::Black = nullptr;
ColorBrush* ColorBrush::Gray = nullptr;
ColorBrush* ColorBrush::Red = nullptr;
ColorBrush* ColorBrush::Green = nullptr;
ColorBrush* ColorBrush::Blue = nullptr;
ColorBrush* ColorBrush::DimGray = nullptr;

ColorBrush::ColorBrush(float red, float green, float blue, float alpha) : m_color{red, green, blue, alpha} { }

int ColorBrush::getType() const { return Type; }

void ColorBrush::registerStaticBrushes(LoadTimeRegistry& registry)
{
    White = registry.build(whiteStorage, LoadTimeKind::Brush, 1.0f, 1.0f, 1.0f, 1.0f);
    Black = registry.build(blackStorage, LoadTimeKind::Brush, 0.0f, 0.0f, 0.0f, 1.0f);
    Gray = registry.build(grayStorage, LoadTimeKind::Brush, 0.5f, 0.5f, 0.5f, 1.0f);
    Red = registry.build(redStorage, LoadTimeKind::Brush, 1.0f, 0.0f, 0.0f, 1.0f);
    Green = registry.build(greenStorage, LoadTimeKind::Brush, 0.0f, 1.0f, 0.0f, 1.0f);
    Blue = registry.build(blueStorage, LoadTimeKind::Brush, 0.0f, 0.0f, 1.0f, 1.0f);
    DimGray = registry.build(dimGrayStorage, LoadTimeKind::Brush, 0.25f, 0.25f, 0.25f, 1.0f);
}

} // namespace Nerova
