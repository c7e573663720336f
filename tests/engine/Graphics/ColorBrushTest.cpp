/*
 * Checks the seven shared brushes against one table, and the reference counting that sets them
 * apart from a brush made with new. The table's order matters as well as its colours, because the
 * first test walks the load-time registry and expects the brushes there in the same sequence. A
 * shared brush has to survive more releases than references, whereas an own brush starts at one
 * reference and is freed at its last release.
 */
#include <Nerova/Base/RefPtr.h>
#include <Nerova/CoreObject.h>
#include <Nerova/Graphics/ColorBrush.h>
#include <Nerova/LoadTimeRegistry.h>
#include <Nerova/TypeInfo.h>

#include <gtest/gtest.h>

using namespace Nerova;

namespace {

struct SharedBrush {
    const char* name;
    // Points at the static pointer, not at the brush, so the table needs only an address at
    // start-up and the brush is read when a test runs.
    ColorBrush* const* brush;
    float red, green, blue, alpha;
};

const SharedBrush sharedBrushes[] = {
    {"White", &ColorBrush::White, 1.0f, 1.0f, 1.0f, 1.0f},
    {"Black", &ColorBrush::Black, 0.0f, 0.0f, 0.0f, 1.0f},
    {"Gray", &ColorBrush::Gray, 0.5f, 0.5f, 0.5f, 1.0f},
    {"Red", &ColorBrush::Red, 1.0f, 0.0f, 0.0f, 1.0f},
    {"Green", &ColorBrush::Green, 0.0f, 1.0f, 0.0f, 1.0f},
    {"Blue", &ColorBrush::Blue, 0.0f, 0.0f, 1.0f, 1.0f},
    {"DimGray", &ColorBrush::DimGray, 0.25f, 0.25f, 0.25f, 1.0f},
};

} // namespace

TEST(ColorBrush, TheSharedBrushesExistFromLoadInTheirOrder)
{
    const LoadTimeRegistry& registry = LoadTimeRegistry::getLoaded();
    int next = 0;
    // Entries of other kinds are skipped and the walk ends at the seventh brush, so brushes
    // registered later do not matter.
    for (int i = 0; i < registry.getCount() && next < 7; ++i) {
        if (registry.getEntry(i).kind == LoadTimeKind::Brush) {
            EXPECT_EQ(registry.getEntry(i).object, *sharedBrushes[next].brush) << sharedBrushes[next].name;
            ++next;
        }
    }
    EXPECT_EQ(next, 7);

    for (const SharedBrush& shared : sharedBrushes) {
        SCOPED_TRACE(shared.name);
        ColorBrush* brush = *shared.brush;
        ASSERT_NE(brush, nullptr);
        EXPECT_FLOAT_EQ(brush->getRed(), shared.red);
        EXPECT_FLOAT_EQ(brush->getGreen(), shared.green);
        EXPECT_FLOAT_EQ(brush->getBlue(), shared.blue);
        EXPECT_FLOAT_EQ(brush->getAlpha(), shared.alpha);
        EXPECT_EQ(brush->getType(), 1);
        EXPECT_EQ(brush->getTypeInfo(), CoreObject::getCoreObjectTypeInfo());
    }
}

TEST(ColorBrush, ASharedBrushOutlivesAnUnbalancedRelease)
{
    ColorBrush* white = ColorBrush::White;
    const int before = white->getReferenceCount();
    {
        // Passing true makes the holder take a reference of its own, which its destructor gives
        // back.
        RefPtr<Brush> held(white, true);
        EXPECT_EQ(white->getReferenceCount(), before + 1);
    }
    EXPECT_EQ(white->getReferenceCount(), before);

    // Adopting the shared brush without a reference of its own: the holder
    // gives back one it never had. The brush stays, in static storage.
    for (int i = 0; i < 3; ++i) {
        RefPtr<Brush> adopted(white);
    }
    EXPECT_GE(white->getReferenceCount(), 1);
    EXPECT_FLOAT_EQ(white->getRed(), 1.0f);
}

TEST(ColorBrush, AnOwnBrushIsCountedAndFreedAsUsual)
{
    auto* brush = new ColorBrush(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(brush->getType(), ColorBrush::Type);
    EXPECT_FLOAT_EQ(brush->getBlue(), 0.3f);
    EXPECT_EQ(brush->addRef(), 2);
    EXPECT_EQ(brush->release(), 1);
    brush->release(); // freed here; the sanitizer run checks it
}
