/*
 * Tests the vector types against hand-worked values, Eigen and GLM, including the input where a
 * length or a w of zero decides the outcome. Random vectors are compared within tolerances, while
 * the in-place and the copying normalize must agree exactly. The macro has to stand before the
 * includes, because GLM's gtx headers refuse to compile without it.
 */
#define GLM_ENABLE_EXPERIMENTAL
#include <Nerova/Math/Math.h>
#include <Nerova/Math/Vector2.h>
#include <Nerova/Math/Vector3.h>
#include <Nerova/Math/Vector4.h>

#include "MathPeers.h"

#include <glm/gtx/spline.hpp>

namespace Nerova {
namespace {

using namespace MathTest;

TEST(Vector2Test, LengthAndNormalize)
{
    struct Case {
        Vector2 v;
        float length;
        Vector2 unit;
    };
    // The two tiny rows lie on either side of float underflow. 1e-18 squared is 1e-36, still a
    // normal float, so the length is usable; 1e-30 squared would be 1e-60, which becomes 0.
    const Case cases[] = {
        {{3.0f, 4.0f}, 5.0f, {0.6f, 0.8f}}, {{-2.0f, 0.0f}, 2.0f, {-1.0f, 0.0f}},
        {{0.0f, 0.0f}, 0.0f, {0.0f, 0.0f}}, // a zero vector stays zero, no NaN
        {{1e-18f, 0.0f}, 1e-18f, {1.0f, 0.0f}},
        {{1e-30f, 0.0f}, 0.0f, {1e-30f, 0.0f}}, // x² underflows: length 0, left as it is
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.v.getLength(), c.length);
        EXPECT_FLOAT_EQ(c.v.getSquareLength(), c.v.x * c.v.x + c.v.y * c.v.y);
        const Vector2 copy = Vector2::normalize(c.v);
        EXPECT_FLOAT_EQ(copy.x, c.unit.x);
        EXPECT_FLOAT_EQ(copy.y, c.unit.y);
        Vector2 inPlace = c.v;
        inPlace.normalize();
        EXPECT_EQ(inPlace, copy);
    }
}

TEST(Vector3Test, ProductsAndLengthMatchEigen)
{
    Random random(108);
    for (int i = 0; i < 200; ++i) {
        const Vector3 a = random.vector(-10.0f, 10.0f);
        const Vector3 b = random.vector(-10.0f, 10.0f);
        // Components reach 10, so a dot product can approach 300, where neighbouring floats are
        // about 3e-5 apart. That is why dot products and square lengths get a wider tolerance than
        // lengths, which stay below 18.
        EXPECT_NEAR(Vector3::dot(a, b), toEigen(a).dot(toEigen(b)), 1e-4f);
        EXPECT_TRUE(near(Vector3::cross(a, b), vectorFromEigen(toEigen(a).cross(toEigen(b))), 1e-5f));
        EXPECT_NEAR(a.getLength(), toEigen(a).norm(), 1e-5f);
        EXPECT_NEAR(a.getSquareLength(), toEigen(a).squaredNorm(), 1e-4f);
        EXPECT_TRUE(near(Vector3::normalize(a), vectorFromEigen(toEigen(a).normalized()), 1e-6f));
        Vector3 inPlace = a;
        inPlace.normalize();
        EXPECT_EQ(inPlace, Vector3::normalize(a));
    }
}

TEST(Vector3Test, NormalizingZeroGivesNaN)
{
    Vector3 v;
    // Unlike Vector2, which leaves a zero vector as it is, Vector3 turns it into NaN in both
    // forms. Callers cannot swap the two types without checking for zero first.
    v.normalize();
    EXPECT_TRUE(Math::isNaN(v.x) && Math::isNaN(v.y) && Math::isNaN(v.z));
    const Vector3 copy = Vector3::normalize(Vector3());
    EXPECT_TRUE(Math::isNaN(copy.x) && Math::isNaN(copy.y) && Math::isNaN(copy.z));
}

TEST(Vector3Test, LerpAndCatmullRomMatchGlm)
{
    const Vector3 p1(0.0f, 1.0f, -2.0f), p2(1.0f, 3.0f, 0.5f), p3(4.0f, -1.0f, 2.0f), p4(5.0f, 0.0f, 7.0f);
    // The step 0.125 is exact in binary, so the loop meets t = 0, 1 and 1.25 without drift. The
    // values outside 0 to 1 require both functions to extrapolate instead of clamping.
    for (float t = -0.25f; t <= 1.25f; t += 0.125f) {
        const glm::vec3 lerp = glm::mix(toGlm(p2), toGlm(p3), t);
        EXPECT_TRUE(near(Vector3::lerp(p2, p3, t), Vector3(lerp.x, lerp.y, lerp.z), 1e-5f)) << t;
        const glm::vec3 curve = glm::catmullRom(toGlm(p1), toGlm(p2), toGlm(p3), toGlm(p4), t);
        EXPECT_TRUE(near(Vector3::catmullRom(p1, p2, p3, p4, t), Vector3(curve.x, curve.y, curve.z), 1e-5f))
            << t;
    }
}

TEST(Vector3Test, ReflectAndSlideAgainstNormalsOfAnyLength)
{
    Random random(3);
    for (int i = 0; i < 100; ++i) {
        const Vector3 v = random.vector(-5.0f, 5.0f);
        const Vector3 unit = Vector3::normalize(random.vector(-1.0f, 1.0f));
        // GLM's reflect expects a unit normal, so the reference is computed once from unit. The
        // scaled normals must reproduce it, which means the length of n has to cancel out.
        const glm::vec3 mirrored = glm::reflect(toGlm(v), toGlm(unit));
        for (float length : {1.0f, 0.25f, 3.0f}) {
            const Vector3 n = unit * length;
            EXPECT_TRUE(near(Vector3::reflect(v, n), Vector3(mirrored.x, mirrored.y, mirrored.z), 1e-4f));
            // Sliding removes exactly the part along the normal.
            const Vector3 slid = Vector3::slide(v, n);
            EXPECT_NEAR(Vector3::dot(slid, unit), 0.0f, 1e-4f);
            // The dot product shows that the remainder lies in the plane. This cross product shows
            // that what was taken away is parallel to the normal, so nothing within the plane was
            // lost.
            EXPECT_NEAR(Vector3::cross(v - slid, unit).getLength(), 0.0f, 1e-4f);
        }
    }
}

TEST(Vector3Test, TransformIsRowVectorTimesMatrix)
{
    Random random(4);
    for (int i = 0; i < 50; ++i) {
        const Vector3 v = random.vector(-3.0f, 3.0f);
        Matrix m = random.matrix(-2.0f, 2.0f);
        m.m44 = 8.0f; // keep w away from 0
        // The point gets w = 1, so the fourth matrix row takes part as the translation.
        const Eigen::RowVector4f expected = Eigen::RowVector4f(v.x, v.y, v.z, 1.0f) * toEigen(m);
        const Vector4 h = Vector3::transform(v, m);
        EXPECT_NEAR(h.x, expected.x(), 1e-4f);
        EXPECT_NEAR(h.y, expected.y(), 1e-4f);
        EXPECT_NEAR(h.z, expected.z(), 1e-4f);
        EXPECT_NEAR(h.w, expected.w(), 1e-4f);
        // The first three elements are still a row, hence the transpose into a column vector
        // before the conversion.
        const Eigen::Vector3f projected = expected.head<3>().transpose() / expected.w();
        EXPECT_TRUE(near(Vector3::transformCoord(v, m), vectorFromEigen(projected), 1e-4f));
    }
}

TEST(Vector3Test, TransformCoordWithZeroWIsNotFinite)
{
    Matrix m;
    m.m44 = 0.0f; // w = x·m14 + y·m24 + z·m34 + m44 = 0 for any point
    // The rest of the matrix is still the identity, so x, y and z arrive as 1, 2 and 3 and are
    // divided by 0. The checks accept infinity as well as NaN.
    const Vector3 r = Vector3::transformCoord(Vector3(1.0f, 2.0f, 3.0f), m);
    EXPECT_FALSE(std::isfinite(r.x));
    EXPECT_FALSE(std::isfinite(r.y));
    EXPECT_FALSE(std::isfinite(r.z));
}

} // namespace
} // namespace Nerova
