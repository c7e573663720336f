/*
 * Tests quaternion construction, products, conversions and slerp by comparing each result with a
 * second source: Eigen, the project's own row-vector matrices, or a value worked out by hand.
 * Inputs come from small fixed tables or from a Random that each test builds for itself, so the
 * tests share no state and can run in any order. Comparisons are exact where a result must be
 * reproduced unchanged, and otherwise use tolerances around 1e-6, or 1e-5 where matrices, rotation
 * extraction or random slerps are involved.
 */
#include <Nerova/Math/Math.h>
#include <Nerova/Math/Matrix.h>
#include <Nerova/Math/Quaternion.h>

#include "MathPeers.h"

#include <cmath>

namespace Nerova {
namespace {

using namespace MathTest;

// Starts from a default Matrix, which is the identity, so the result holds nothing but the
// rotation of q.
Matrix matrixOf(const Quaternion& q)
{
    Matrix m;
    m.rotateQuaternion(q);
    return m;
}

TEST(QuaternionTest, DefaultIsIdentity)
{
    EXPECT_EQ(Quaternion(), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(matrixOf(Quaternion()), Matrix());
}

TEST(QuaternionTest, ConjugateFlipsSignBits)
{
    // Negating 0.0f gives -0.0f, and the two compare equal. An ordinary comparison could not tell
    // whether x, y and z were negated, so the sign bits are read directly.
    const Quaternion c = Quaternion::conjugate(Quaternion());
    EXPECT_TRUE(std::signbit(c.x) && std::signbit(c.y) && std::signbit(c.z));
    EXPECT_FALSE(std::signbit(c.w));
    EXPECT_EQ(
        Quaternion::conjugate(Quaternion(1.0f, -2.0f, 3.0f, -4.0f)), Quaternion(-1.0f, 2.0f, -3.0f, -4.0f));

    // For a unit quaternion the conjugate is the inverse rotation.
    Random random(20);
    const Quaternion q = random.rotation();
    EXPECT_TRUE(near(Quaternion::multiply(q, Quaternion::conjugate(q)), Quaternion(), 1e-6f));
}

TEST(QuaternionTest, MultiplyIsFirstThenSecond)
{
    Random random(21);
    for (int i = 0; i < 50; ++i) {
        const Quaternion q1 = random.rotation();
        const Quaternion q2 = random.rotation();
        const Quaternion q = Quaternion::multiply(q1, q2);
        // In Hamilton's product the rotation applied first stands on the right.
        EXPECT_TRUE(near(q, fromEigen(toEigen(q2) * toEigen(q1)), 1e-6f));
        // And it agrees with the row-vector matrices: R(q1) × R(q2).
        EXPECT_TRUE(near(matrixOf(q), Matrix::multiply(matrixOf(q1), matrixOf(q2)), 1e-5f));
    }
}

TEST(QuaternionTest, NormalizeMatchesEigenAndZeroGivesNaN)
{
    const Quaternion q(1.0f, -2.0f, 3.0f, 0.5f);
    EXPECT_TRUE(near(Quaternion::normalize(q), fromEigen(toEigen(q).normalized()), 1e-6f));
    // The length is 0, so scaling by its inverse has no finite answer. The test fixes the contract
    // that normalizing zero yields NaN in the four components instead of an identity or a zero
    // quaternion.
    const Quaternion zero = Quaternion::normalize(Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Math::isNaN(zero.x) && Math::isNaN(zero.y) && Math::isNaN(zero.z) && Math::isNaN(zero.w));
}

TEST(QuaternionTest, RotationAxisMatchesEigenForAxesOfAnyLength)
{
    Random random(22);
    for (int i = 0; i < 50; ++i) {
        const Vector3 unit = Vector3::normalize(random.vector(-1.0f, 1.0f));
        // The quaternion uses half the angle, so this range also reaches negative w: an angle of 4
        // gives w = cos(2), about -0.416. The three lengths below must lead to the same result,
        // because the axis contributes its direction and not its size.
        const float angle = random.uniform(-6.0f, 6.0f);
        const Quaternion expected = fromEigen(Eigen::Quaternionf(Eigen::AngleAxisf(angle, toEigen(unit))));
        for (float length : {1.0f, 5.0f, 0.2f})
            EXPECT_TRUE(near(Quaternion::rotationAxis(unit * length, angle), expected, 1e-6f)) << length;
    }
    const Quaternion zeroAxis = Quaternion::rotationAxis(Vector3(), 1.0f);
    // The zero axis has no direction, which spoils the vector part. The w component depends on the
    // angle alone and stays cos(0.5), about 0.878.
    EXPECT_TRUE(Math::isNaN(zeroAxis.x));
    EXPECT_FALSE(Math::isNaN(zeroAxis.w));
}

TEST(QuaternionTest, RotationMatrixOfEachLargestTerm)
{
    const float pi = Math::PI;
    struct Case {
        const char* name;
        Vector3 axis;
        float angle;
    };
    // The trace of a rotation matrix is 1 + 2·cos(angle). An angle of 0.4 gives about 2.84, while
    // angles near pi give about -1, so the later rows depend on the largest diagonal term. For
    // axis (1, 0.1, 0) at pi, m11 = -1 + 2·(1/1.01), about 0.98, while m22 is about -0.98 and m33
    // is -1. The tied rows make two diagonal terms equal, where either choice must give a valid
    // answer.
    const Case cases[] = {
        {"positive trace", {1.0f, 2.0f, 3.0f}, 0.4f},
        {"m11 largest", {1.0f, 0.1f, 0.0f}, pi},
        {"m22 largest", {0.1f, 1.0f, 0.2f}, pi - 0.1f},
        {"m33 largest", {0.0f, 0.2f, 1.0f}, 3.0f},
        {"m11 ties m22", {1.0f, 1.0f, 0.0f}, pi},
        {"m22 ties m33", {0.0f, 1.0f, 1.0f}, pi},
        {"half turn about z", {0.0f, 0.0f, 1.0f}, pi},
    };
    for (const Case& c : cases) {
        const Vector3 axis = Vector3::normalize(c.axis);
        const Eigen::AngleAxisf rotation(c.angle, toEigen(axis));
        const Matrix m = fromEigenRotation(rotation.toRotationMatrix());
        const Quaternion q = Quaternion::rotationMatrix(m);
        // A matrix cannot tell q from -q, as both describe one rotation, so the quaternion is
        // compared as a rotation. Rebuilding the matrix then checks the same result without
        // Eigen's quaternion.
        EXPECT_TRUE(sameRotation(q, fromEigen(Eigen::Quaternionf(rotation)), 1e-5f)) << c.name;
        EXPECT_TRUE(near(matrixOf(q), m, 1e-5f)) << c.name;
    }
    EXPECT_EQ(Quaternion::rotationMatrix(Matrix()), Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST(QuaternionTest, RotationMatrixRoundTripsRandomRotations)
{
    Random random(23);
    for (int i = 0; i < 100; ++i) {
        const Quaternion q = random.rotation();
        EXPECT_TRUE(sameRotation(Quaternion::rotationMatrix(matrixOf(q)), q, 1e-5f));
    }
}

TEST(QuaternionTest, YawPitchRollAppliesRollThenPitchThenYaw)
{
    Random random(24);
    for (int i = 0; i < 50; ++i) {
        const float yaw = random.uniform(-3.0f, 3.0f);
        const float pitch = random.uniform(-3.0f, 3.0f);
        const float roll = random.uniform(-3.0f, 3.0f);
        // Eigen's product applies its rightmost factor first, so roll about Z comes first, then
        // pitch about X, then yaw about Y. The matrix call below takes its angles by axis instead,
        // hence the order (pitch, yaw, roll) for x, y and z.
        const Eigen::Quaternionf expected = Eigen::AngleAxisf(yaw, Eigen::Vector3f::UnitY()) *
            Eigen::AngleAxisf(pitch, Eigen::Vector3f::UnitX()) *
            Eigen::AngleAxisf(roll, Eigen::Vector3f::UnitZ());
        const Quaternion q = Quaternion::rotationYawPitchRoll(yaw, pitch, roll);
        EXPECT_TRUE(near(q, fromEigen(expected), 1e-6f));
        EXPECT_TRUE(near(
            matrixOf(q), Matrix::rotationEulerAngles(Vector3(pitch, yaw, roll), RotationOrder::ZXY), 1e-5f));
    }
}

TEST(QuaternionTest, SlerpMatchesEigen)
{
    Random random(25);
    for (int i = 0; i < 100; ++i) {
        const Quaternion q1 = random.rotation();
        const Quaternion q2 = random.rotation(); // about half the pairs have q1·q2 < 0
        for (float t : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f}) {
            EXPECT_TRUE(
                near(Quaternion::slerp(q1, q2, t), fromEigen(toEigen(q1).slerp(t, toEigen(q2))), 1e-5f))
                << "t = " << t;
        }
    }
}

TEST(QuaternionTest, SlerpEndPointsAndOppositeInputs)
{
    const Quaternion q1 = Quaternion::rotationAxis(Vector3(0.0f, 1.0f, 0.0f), 0.5f);
    const Quaternion q2 = Quaternion::rotationAxis(Vector3(1.0f, 0.0f, 0.0f), 1.5f);
    const Quaternion far(-q2.x, -q2.y, -q2.z, -q2.w); // the same rotation, q1·far < 0
    EXPECT_TRUE(near(Quaternion::slerp(q1, q2, 0.0f), q1, 1e-6f));
    EXPECT_TRUE(near(Quaternion::slerp(q1, q2, 1.0f), q2, 1e-6f));
    // With a negative dot product the second input is negated to take the shorter arc, so t = 1
    // ends on -far, which is q2, and not on far itself.
    EXPECT_TRUE(near(Quaternion::slerp(q1, far, 1.0f), q2, 1e-6f));
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f, 2.0f})
        EXPECT_TRUE(near(Quaternion::slerp(q1, Quaternion(-q1.x, -q1.y, -q1.z, -q1.w), t), q1, 1e-6f)) << t;
}

TEST(QuaternionTest, SlerpHalfwayIsHalfTheAngle)
{
    const Vector3 axis(0.0f, 0.0f, 1.0f);
    // A plain average would fail here. The identity and the 2 radian turn average to about z =
    // 0.421, w = 0.770, whose length is 0.878, whereas the expected 1 radian turn has z = 0.479, w
    // = 0.878.
    const Quaternion half = Quaternion::slerp(Quaternion(), Quaternion::rotationAxis(axis, 2.0f), 0.5f);
    EXPECT_TRUE(near(half, Quaternion::rotationAxis(axis, 1.0f), 1e-6f));
}

TEST(QuaternionTest, SlerpOfNearlyEqualInputsIsLinear)
{
    // The dot product is cos(0.0005), about 1 - 1.25e-7, only a few float steps below 1. Dividing
    // by the sine of so small an angle would magnify rounding, so the weights 0.75 and 0.25 are
    // expected unchanged: y is about 0.0005·0.75 + 0.001·0.25 = 0.000625.
    const Quaternion q1 = Quaternion::rotationAxis(Vector3(0.0f, 1.0f, 0.0f), 0.001f);
    const Quaternion q2 = Quaternion::rotationAxis(Vector3(0.0f, 1.0f, 0.0f), 0.002f);
    const Quaternion r = Quaternion::slerp(q1, q2, 0.25f);
    EXPECT_FLOAT_EQ(r.y, q1.y * 0.75f + q2.y * 0.25f);
    EXPECT_FLOAT_EQ(r.w, q1.w * 0.75f + q2.w * 0.25f);
}

} // namespace
} // namespace Nerova
