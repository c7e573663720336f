/*
 * Checks the scalar helpers of Math: lerp and isNaN against hand-picked values, and catmullRom
 * against GLM's spline. The macro must stand before the include of the gtx header, which GLM
 * refuses without it.
 */
#define GLM_ENABLE_EXPERIMENTAL
#include <Nerova/Math/Math.h>

#include <glm/gtx/spline.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Nerova {
namespace {

TEST(MathTest, LerpInterpolatesAndExtrapolates)
{
    struct Case {
        float a, b, t, expected;
    };
    const Case cases[] = {
        {2.0f, 6.0f, 0.0f, 2.0f},
        {2.0f, 6.0f, 1.0f, 6.0f},
        {2.0f, 6.0f, 0.25f, 3.0f},
        {2.0f, 6.0f, 1.5f, 8.0f}, // t is not clamped
        {2.0f, 6.0f, -0.5f, 0.0f},
        {0.001f, 800.0f, 0.5f, 400.0005f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Math::lerp(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
}

TEST(MathTest, CatmullRomMatchesGlmAndRunsFromSecondToThirdPoint)
{
    const float p[4] = {-1.0f, 2.0f, 0.5f, 4.0f};
    EXPECT_EQ(Math::catmullRom(p[0], p[1], p[2], p[3], 0.0f), p[1]);
    EXPECT_FLOAT_EQ(Math::catmullRom(p[0], p[1], p[2], p[3], 1.0f), p[2]);
    // The step 0.125 is exact in binary, so t hits 0 and 1 exactly and the loop ends with 1.5
    // itself, 17 values in all. The values outside 0 to 1 hold the curve to GLM's polynomial
    // beyond its end points.
    for (float t = -0.5f; t <= 1.5f; t += 0.125f) {
        const float expected =
            glm::catmullRom(glm::vec1(p[0]), glm::vec1(p[1]), glm::vec1(p[2]), glm::vec1(p[3]), t).x;
        EXPECT_NEAR(Math::catmullRom(p[0], p[1], p[2], p[3], t), expected, 1e-5f) << "t = " << t;
    }
}

TEST(MathTest, IsNaN)
{
    EXPECT_TRUE(Math::isNaN(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(Math::isNaN(0.0f * std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(Math::isNaN(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(Math::isNaN(-0.0f));
    EXPECT_FALSE(Math::isNaN(1.0f));
}

} // namespace
} // namespace Nerova
