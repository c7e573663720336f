/*
 * Holds Matrix to Eigen and GLM, and to values worked out by hand, for products, inverses,
 * rotations, Euler angles, decomposition, views and projections. In the comparisons with a
 * library, the same input goes through both sides and the helpers of MathPeers.h bring the
 * library's result into the row-vector layout first. Results that must be exact are compared with
 * ==, rounded ones with near, whose tolerance grows with expected values above 1. The Euler tests
 * share allOrders and three helpers that pick an order's first or middle angle; those must agree
 * with the order eigenEuler multiplies in.
 */
#include <Nerova/Math/Math.h>
#include <Nerova/Math/Matrix.h>
#include <Nerova/Math/Quaternion.h>

#include "MathPeers.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include <limits>

namespace Nerova {
namespace {

using namespace MathTest;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Eigen's column-vector rotation about a coordinate axis (0 = X, 1 = Y, 2 = Z).
Eigen::Matrix3f eigenAxisRotation(int axis, float angle)
{
    return Eigen::AngleAxisf(angle, Eigen::Vector3f::Unit(axis)).toRotationMatrix();
}

TEST(MatrixTest, DefaultIsIdentity)
{
    EXPECT_EQ(matrixFromEigen(toEigen(Matrix())), matrixFromEigen(Eigen::Matrix4f::Identity()));
}

TEST(MatrixTest, MultiplyMatchesEigenAndAllowsAliasing)
{
    Random random(1);
    for (int i = 0; i < 100; ++i) {
        const Matrix a = random.matrix(-2.0f, 2.0f);
        const Matrix b = random.matrix(-2.0f, 2.0f);
        const Matrix expected = matrixFromEigen(toEigen(a) * toEigen(b));
        EXPECT_TRUE(near(Matrix::multiply(a, b), expected, 1e-5f));

        Matrix inPlace = a;
        inPlace.multiply(b);
        EXPECT_EQ(inPlace, Matrix::multiply(a, b));

        // Here the argument is the object being written. Were the elements stored while later ones
        // are still being computed, those would read new values instead of a's, and the product
        // would differ from Eigen's.
        Matrix squared = a;
        squared.multiply(squared);
        EXPECT_TRUE(near(squared, matrixFromEigen(toEigen(a) * toEigen(a)), 1e-5f));
    }
}

TEST(MatrixTest, InverseMatchesEigen)
{
    Random random(2);
    for (int i = 0; i < 100; ++i) {
        Matrix m = random.matrix(-1.0f, 1.0f);
        // The diagonal ends up 3 to 5 in magnitude while the other three elements of a row add up
        // to 3 at most. Subtracting on m33 makes one diagonal element negative, so the determinant
        // is negative and that sign is covered too.
        m.m11 += 4.0f; // diagonally dominant, so well conditioned
        m.m22 += 4.0f;
        m.m33 -= 4.0f;
        m.m44 += 4.0f;
        const Matrix inv = Matrix::inverse(m);
        EXPECT_TRUE(near(inv, matrixFromEigen(toEigen(m).inverse()), 1e-5f));
        EXPECT_TRUE(near(Matrix::multiply(m, inv), Matrix(), 1e-5f));
        EXPECT_TRUE(near(Matrix::multiply(inv, m), Matrix(), 1e-5f));
    }
}

TEST(MatrixTest, InverseOfAffineTransformUndoesIt)
{
    // Each call appends its step after the ones before, so a point is scaled, then rotated, then
    // moved. The inverse has to undo them in the opposite order.
    Matrix m = Matrix::scaling(2.0f, 0.5f, 3.0f);
    m.rotateAxis(Vector3(1.0f, 2.0f, -1.0f), 0.7f);
    m.translate(5.0f, -6.0f, 7.0f);
    const Vector3 p(1.5f, -2.0f, 0.25f);
    const Vector3 back = Vector3::transformCoord(Vector3::transformCoord(p, m), Matrix::inverse(m));
    EXPECT_TRUE(near(back, p, 1e-5f));
}

// The determinant is zero in four ways: all elements zero, rows 1 and 3 equal, a zero third row,
// and a fourth column of zeros. The caller gets the identity back, which is also the inverse of
// the identity, so the result alone does not tell that the input was singular.
TEST(MatrixTest, SingularInverseIsIdentity)
{
    const Matrix zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const Matrix repeatedRow(1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3);
    const Matrix flat = Matrix::scaling(1.0f, 1.0f, 0.0f);
    const Matrix noW(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 0);
    for (const Matrix& m : {zero, repeatedRow, flat, noW}) EXPECT_EQ(Matrix::inverse(m), Matrix());
}

TEST(MatrixTest, InverseWithNaNIsNaN)
{
    Matrix m;
    m.m22 = NaN;
    // The NaN has to show in the result. Had the input been treated as singular, the identity
    // would come back with m11 = 1 and hide the bad element.
    const Matrix inv = Matrix::inverse(m);
    EXPECT_TRUE(Math::isNaN(inv.m11));
}

TEST(MatrixTest, TransposeSwapsRowsAndColumns)
{
    Random random(5);
    const Matrix m = random.matrix(-1.0f, 1.0f);
    EXPECT_EQ(Matrix::transpose(m), matrixFromEigen(toEigen(m).transpose()));
    EXPECT_EQ(Matrix::transpose(Matrix::transpose(m)), m);
}

// The offsets are added to the fourth row alone: 13 + 0.5, 14 − 1 and 15 + 2. This is less than a
// product with a translation matrix, which would weigh the offsets by the fourth column and turn
// m11 into 1 + 4 × 0.5 = 3. The two agree when the fourth column is (0, 0, 0, 1).
TEST(MatrixTest, TranslateChangesOnlyTheTranslation)
{
    const Matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    Matrix moved = m;
    moved.translate(0.5f, -1.0f, 2.0f);
    Matrix expected = m;
    expected.m41 = 13.5f;
    expected.m42 = 13.0f;
    expected.m43 = 17.0f;
    EXPECT_EQ(moved, expected);

    Matrix byVector = m;
    byVector.translate(Vector3(0.5f, -1.0f, 2.0f));
    EXPECT_EQ(byVector, moved);
}

TEST(MatrixTest, TranslationAndScalingMovePoints)
{
    const Vector3 p(1.0f, -2.0f, 3.0f);
    EXPECT_EQ(Vector3::transformCoord(p, Matrix::translation(Vector3(10.0f, 20.0f, 30.0f))),
        Vector3(11.0f, 18.0f, 33.0f));
    EXPECT_EQ(Vector3::transformCoord(p, Matrix::scaling(2.0f)), Vector3(2.0f, -4.0f, 6.0f));
    EXPECT_EQ(Vector3::transformCoord(p, Matrix::scaling(2.0f, 3.0f, 4.0f)), Vector3(2.0f, -6.0f, 12.0f));
    EXPECT_EQ(Matrix::scaling(Vector3(2.0f, 3.0f, 4.0f)), Matrix::scaling(2.0f, 3.0f, 4.0f));
    // Uniform scaling leaves m44 at 1. Were it scaled as well, w would become 2 and the division
    // by w in transformCoord would cancel the scale.
    EXPECT_EQ(Matrix::scaling(2.0f), Matrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1));
}

// multiply puts its argument on the right, so the scaling comes second and doubles the position as
// well. In the opposite order the position would stay (1, 2, 3).
TEST(MatrixTest, ScalingAfterTranslationScalesTheTranslation)
{
    Matrix m = Matrix::translation(Vector3(1.0f, 2.0f, 3.0f));
    m.multiply(Matrix::scaling(2.0f));
    EXPECT_EQ(m.getPosition(), Vector3(2.0f, 4.0f, 6.0f));
}

TEST(MatrixTest, RotateAboutAxesMatchesEigenAndTouchesOnlyItsColumns)
{
    using Rotate = void (Matrix::*)(float);
    // A rotation about an axis keeps that coordinate of a row vector, so the untouched column has
    // the same number as the axis. Both count from zero, unlike the element names, which count
    // from one.
    struct Case {
        Rotate rotate;
        int axis;
        int untouchedColumn;
    };
    const Case cases[] = {
        {&Matrix::rotateX, 0, 0},
        {&Matrix::rotateY, 1, 1},
        {&Matrix::rotateZ, 2, 2},
    };
    Random random(6);
    for (const Case& c : cases) {
        for (int i = 0; i < 20; ++i) {
            const Matrix m = random.matrix(-2.0f, 2.0f);
            const float angle = random.uniform(-6.0f, 6.0f);
            Matrix rotated = m;
            (rotated.*c.rotate)(angle);
            // m stands on the left because the rotate methods append their rotation after what the
            // matrix already does. With a random m, the opposite order would give another result
            // and fail.
            const Matrix expected = Matrix::multiply(m, fromEigenRotation(eigenAxisRotation(c.axis, angle)));
            EXPECT_TRUE(near(rotated, expected, 1e-5f)) << "axis " << c.axis;
            // The untouched column and the fourth column keep their bits.
            const auto before = cells(m);
            const auto after = cells(rotated);
            // The index is row × 4 + column: row 2 and column 1 give cell 9, which is m32. The
            // comparison is exact, so even a rounding error in these columns fails the test.
            for (int row = 0; row < 4; ++row) {
                EXPECT_EQ(after[row * 4 + c.untouchedColumn], before[row * 4 + c.untouchedColumn]);
                EXPECT_EQ(after[row * 4 + 3], before[row * 4 + 3]);
            }
        }
    }
}

// Fixes the direction of a positive angle without help from Eigen: a quarter turn about X takes +Y
// to +Z, which puts the sine at m23 with a plus sign. The small tolerance is needed because the
// cosine of the rounded π/2 is not exactly zero.
TEST(MatrixTest, RotateXTurnsYTowardsZ)
{
    Matrix m;
    m.rotateX(Math::PI / 2.0f);
    EXPECT_TRUE(
        near(Vector3::transformCoord(Vector3(0.0f, 1.0f, 0.0f), m), Vector3(0.0f, 0.0f, 1.0f), 1e-6f));
}

TEST(MatrixTest, RotateAxisMatchesEigenForAxesOfAnyLength)
{
    Random random(7);
    for (int i = 0; i < 50; ++i) {
        const Vector3 unit = Vector3::normalize(random.vector(-1.0f, 1.0f));
        const float angle = random.uniform(-4.0f, 4.0f);
        const Matrix m = random.matrix(-2.0f, 2.0f);
        const Matrix expected = Matrix::multiply(
            m, fromEigenRotation(Eigen::AngleAxisf(angle, toEigen(unit)).toRotationMatrix()));
        // The length of the axis must not change the rotation, so the same expected matrix serves
        // for all three lengths. An axis used as given would bring its length into the elements.
        for (float length : {1.0f, 2.0f, 0.1f}) {
            Matrix rotated = m;
            rotated.rotateAxis(unit * length, angle);
            EXPECT_TRUE(near(rotated, expected, 2e-5f)) << "axis length " << length;
        }
    }
    // Exact equality is possible here because (0, 2, 0) has the length 2 and normalises to (0, 1,
    // 0) without rounding.
    Matrix longAxis, unitAxis;
    longAxis.rotateAxis(Vector3(0.0f, 2.0f, 0.0f), 0.8f);
    unitAxis.rotateAxis(Vector3(0.0f, 1.0f, 0.0f), 0.8f);
    EXPECT_EQ(longAxis, unitAxis);
}

// A zero axis has no direction, and normalising it divides zero by zero. The matrix is then spoilt
// rather than left unrotated, so a caller that may have a zero axis must test for it before the
// call.
TEST(MatrixTest, RotateAxisWithZeroAxisGivesNaN)
{
    Matrix m;
    m.rotateAxis(Vector3(), 1.0f);
    EXPECT_TRUE(Math::isNaN(m.m11));
}

TEST(MatrixTest, RotateQuaternionMatchesEigenAndUsesTheQuaternionAsGiven)
{
    Random random(8);
    for (int i = 0; i < 50; ++i) {
        const Quaternion q = random.rotation();
        const Matrix m = random.matrix(-2.0f, 2.0f);
        Matrix rotated = m;
        rotated.rotateQuaternion(q);
        EXPECT_TRUE(
            near(rotated, Matrix::multiply(m, fromEigenRotation(toEigen(q).toRotationMatrix())), 1e-5f));
    }
    // (1, 0, 0, 1) is not normalised; as a unit quaternion it would be a
    // quarter turn about X with m23 = 1.
    Matrix m;
    // With x = w = 1 the usual formula gives m22 = 1 − 2(x² + z²) = −1 and m23 = 2(yz + xw) = 2.
    // Rows 2 and 3 then have the length √5, so a quaternion that is not of unit length also
    // scales.
    m.rotateQuaternion(Quaternion(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(m, Matrix(1, 0, 0, 0, 0, -1, 2, 0, 0, -2, -1, 0, 0, 0, 0, 1));
}

// Eigen's column-vector product of the elementary rotations for an order;
// "X then Y then Z" for row vectors is Rz·Ry·Rx for column vectors.
Eigen::Matrix3f eigenEuler(const Vector3& angles, RotationOrder order)
{
    const Eigen::Matrix3f rx = eigenAxisRotation(0, angles.x);
    const Eigen::Matrix3f ry = eigenAxisRotation(1, angles.y);
    const Eigen::Matrix3f rz = eigenAxisRotation(2, angles.z);
    // The factor next to the column vector acts first, so the first axis of the order stands on
    // the right: YZX starts with Y and ends its product in ry.
    switch (order) {
    case RotationOrder::XYZ:
        return rz * ry * rx;
    case RotationOrder::YZX:
        return rx * rz * ry;
    case RotationOrder::ZXY:
        return ry * rx * rz;
    }
    // Reached only with a value that is none of the three orders, for which
    // Matrix::rotationEulerAngles is expected to return the identity too.
    return Eigen::Matrix3f::Identity();
}

constexpr RotationOrder allOrders[] = {RotationOrder::XYZ, RotationOrder::YZX, RotationOrder::ZXY};

TEST(MatrixTest, EulerRotationMatchesEigenInEveryOrder)
{
    Random random(9);
    for (RotationOrder order : allOrders) {
        for (int i = 0; i < 30; ++i) {
            const Vector3 angles = random.vector(-3.0f, 3.0f);
            EXPECT_TRUE(near(Matrix::rotationEulerAngles(angles, order),
                fromEigenRotation(eigenEuler(angles, order)), 1e-5f))
                << "order " << static_cast<int>(order);
        }
    }
}

TEST(MatrixTest, UnknownEulerOrderGivesIdentityAndZeroAngles)
{
    const Matrix m = Matrix::rotationEulerAngles(Vector3(0.2f, 0.3f, 0.4f), RotationOrder::XYZ);
    // These numbers must stay outside the enumerators of RotationOrder; an order added with one of
    // these values would make this test fail.
    for (int value : {3, -1, 100}) {
        const auto order = static_cast<RotationOrder>(value);
        EXPECT_EQ(Matrix::rotationEulerAngles(Vector3(0.2f, 0.3f, 0.4f), order), Matrix());
        // The flag must be left as it was. Both starting values are tried, since with one alone a
        // call that writes that same value would pass unnoticed.
        for (bool flag : {true, false}) {
            bool solved = flag;
            EXPECT_EQ(m.toEulerAngles(order, &solved), Vector3());
            EXPECT_EQ(solved, flag);
        }
    }
}

// The middle angle of each order: Y for XYZ, Z for YZX, X for ZXY.
float middleOf(const Vector3& angles, RotationOrder order)
{
    switch (order) {
    case RotationOrder::YZX:
        return angles.z;
    case RotationOrder::ZXY:
        return angles.x;
    default:
        return angles.y;
    }
}

// The first angle of each order: X for XYZ, Y for YZX, Z for ZXY.
float firstOf(const Vector3& angles, RotationOrder order)
{
    switch (order) {
    case RotationOrder::YZX:
        return angles.y;
    case RotationOrder::ZXY:
        return angles.z;
    default:
        return angles.x;
    }
}

// Writes the component that middleOf reads for the same order. The two switches have to change
// together, as the gimbal tests steer with one and check with the other.
void setMiddle(Vector3& angles, RotationOrder order, float value)
{
    switch (order) {
    case RotationOrder::YZX:
        angles.z = value;
        break;
    case RotationOrder::ZXY:
        angles.x = value;
        break;
    default:
        angles.y = value;
        break;
    }
}

// Tests the way from angles to a matrix and back twice: first in a range where the angles
// themselves must return, then in a wider one where only the rotation can be compared.
TEST(MatrixTest, EulerAnglesRoundTripInEveryOrder)
{
    Random random(11);
    for (RotationOrder order : allOrders) {
        for (int i = 0; i < 100; ++i) {
            // Principal ranges: the same angles come back.
            const Vector3 angles = random.vector(-1.5f, 1.5f);
            // Starts false, so the check below shows that the call sets it. The middle angle stays
            // within 1.5, whose sine is about 0.9975, below the 0.9999 at which the angles stop
            // being solvable.
            bool solved = false;
            const Vector3 back = Matrix::rotationEulerAngles(angles, order).toEulerAngles(order, &solved);
            EXPECT_TRUE(solved);
            // The tolerance is wide because an arc sine is steep near 90°: at 1.5 radians its
            // slope is 1 / cos 1.5, about 14, so rounding errors in the matrix grow by that much.
            EXPECT_TRUE(near(back, angles, 2e-4f)) << "order " << static_cast<int>(order);

            // Any first and last angle, and a middle one on either side of
            // 90°: an equivalent set that rebuilds the rotation. The middle
            // stays clear of the gimbal band, where the rebuilt rotation may
            // be off by up to acos(0.9999), and the first clear of ±90°,
            // where its arc sine is accurate to about 3e-4 only.
            Vector3 wide = random.vector(-3.1f, 3.1f);
            // The whole vector is drawn again, but only the first angle decides. The middle one
            // may have any value here, as setMiddle replaces it afterwards without touching the
            // first.
            while (std::fabs(std::fabs(firstOf(wide, order)) - Math::PI / 2.0f) < 0.05f)
                wide = random.vector(-3.1f, 3.1f);
            // Odd rounds move the middle angle past 90°, where its cosine is negative. An arc sine
            // cannot return such an angle: π + 0.3 comes back as −0.3, with the first and last
            // angles turned by π to make up for it. That is why the rotations are compared below
            // and not the angles.
            const float middle = random.uniform(-1.4f, 1.4f) + (i % 2 == 0 ? 0.0f : Math::PI);
            setMiddle(wide, order, middle);
            const Matrix m = Matrix::rotationEulerAngles(wide, order);
            const Vector3 extracted = m.toEulerAngles(order, &solved);
            EXPECT_TRUE(solved);
            EXPECT_TRUE(near(Matrix::rotationEulerAngles(extracted, order), m, 1e-5f))
                << "order " << static_cast<int>(order);
        }
    }
}

// With the middle angle at ±90° the first and last axes fall together, so only one combination of
// their angles can be read from the matrix. The first angle comes back as zero and the last takes
// the rest: last − first at +90°, last + first at −90°. For YZX at −90° that is x = 0.4 + 0.2 =
// 0.6, and for ZXY it is y = 0.3 + 0.6 = 0.9.
TEST(MatrixTest, EulerAnglesInGimbalLock)
{
    const float halfPi = Math::PI / 2.0f;
    struct Case {
        RotationOrder order;
        Vector3 angles;
        Vector3 expected;
    };
    const Case cases[] = {
        // Y = +90°: only z − x is defined, and it all goes to z.
        {RotationOrder::XYZ, {0.0f, halfPi, 0.3f}, {0.0f, 1.5708f, 0.3f}},
        {RotationOrder::XYZ, {0.5f, halfPi, 0.3f}, {0.0f, 1.5708f, -0.2f}},
        {RotationOrder::XYZ, {0.5f, -halfPi, 0.3f}, {0.0f, -1.5708f, 0.8f}},
        {RotationOrder::YZX, {0.4f, 0.2f, halfPi}, {0.2f, 0.0f, 1.5708f}},
        {RotationOrder::YZX, {0.4f, 0.2f, -halfPi}, {0.6f, 0.0f, -1.5708f}},
        {RotationOrder::ZXY, {halfPi, 0.3f, 0.0f}, {1.5708f, 0.3f, 0.0f}},
        {RotationOrder::ZXY, {-halfPi, 0.3f, 0.6f}, {-1.5708f, 0.9f, 0.0f}},
    };
    for (const Case& c : cases) {
        const Matrix m = Matrix::rotationEulerAngles(c.angles, c.order);
        // Starts true, so that a call which leaves the flag alone fails the next check.
        bool solved = true;
        const Vector3 angles = m.toEulerAngles(c.order, &solved);
        EXPECT_FALSE(solved);
        EXPECT_TRUE(near(angles, c.expected, 1e-5f)) << "order " << static_cast<int>(c.order);
        // The middle angle is a fixed ±1.5708 and not a computed arc sine, hence the exact
        // comparison. The tolerance above would also accept π/2 itself.
        EXPECT_EQ(middleOf(angles, c.order), middleOf(c.expected, c.order));
        // 1.5708 is 3.7e-6 off π/2, so the rebuilt rotation is that close.
        EXPECT_TRUE(near(Matrix::rotationEulerAngles(angles, c.order), m, 1e-5f));
    }
}

TEST(MatrixTest, EulerGimbalLockStartsAboveSine09999)
{
    struct Case {
        float sine;
        bool solved;
    };
    // The sines lie on both sides of the bound, about 1.15° and 0.57° away from a right angle. One
    // placed on the bound itself would be decided by rounding. Both signs are needed, as lock at
    // −90° has to be recognised as well.
    const Case cases[] = {{0.9998f, true}, {-0.9998f, true}, {0.99995f, false}, {-0.99995f, false}};
    for (RotationOrder order : allOrders) {
        for (const Case& c : cases) {
            Vector3 angles(0.1f, 0.2f, 0.3f);
            setMiddle(angles, order, std::asin(c.sine));
            // Starts as the opposite of the expected value, so the check passes only if the call
            // has written the flag.
            bool solved = !c.solved;
            Matrix::rotationEulerAngles(angles, order).toEulerAngles(order, &solved);
            EXPECT_EQ(solved, c.solved) << "order " << static_cast<int>(order) << ", sine " << c.sine;
        }
    }
}

TEST(MatrixTest, EulerAnglesForPublishedVectors)
{
    bool solved = true;
    EXPECT_TRUE(near(Matrix::rotationEulerAngles(Vector3(Math::PI / 2.0f, 0.3f, 0.0f), RotationOrder::ZXY)
                         .toEulerAngles(RotationOrder::ZXY, &solved),
        Vector3(1.5708f, 0.3f, 0.0f), 1e-6f));
    EXPECT_FALSE(solved);
    // The flag is still false from the call before, so finding it true afterwards shows that a
    // solvable matrix sets it.
    EXPECT_TRUE(near(Matrix::rotationEulerAngles(Vector3(0.2f, 0.3f, 0.4f), RotationOrder::ZXY)
                         .toEulerAngles(RotationOrder::ZXY, &solved),
        Vector3(0.2f, 0.3f, 0.4f), 1e-6f));
    EXPECT_TRUE(solved);
    // Without a flag the angles are the same.
    EXPECT_TRUE(near(Matrix::rotationEulerAngles(Vector3(0.2f, 0.3f, 0.4f), RotationOrder::ZXY)
                         .toEulerAngles(RotationOrder::ZXY),
        Vector3(0.2f, 0.3f, 0.4f), 1e-6f));
}

TEST(MatrixTest, EulerAnglesFallBackWhenTheFirstAngleHasNoSolution)
{
    // Not a rotation: m13 = 0 looks solvable, but asin(m23 / cos 0) = asin(2).
    Matrix m;
    m.m23 = 2.0f;
    bool solved = true;
    const Vector3 angles = m.toEulerAngles(RotationOrder::XYZ, &solved);
    // The answer takes the form used for gimbal lock, a zero first angle and a fixed middle one,
    // although m13 is 0 and the middle angle is nowhere near 90°. These angles do not rebuild m,
    // and the flag is what tells the caller so.
    EXPECT_FALSE(solved);
    EXPECT_EQ(angles.x, 0.0f);
    EXPECT_EQ(angles.y, -1.5708f);
    EXPECT_EQ(angles.z, 0.0f);
}

// Builds scale, then rotation, then translation, takes the matrix apart in both ways, and puts the
// parts together in that same order. With the translation before the rotation, the position would
// be scaled or turned as well.
TEST(MatrixTest, DecomposeAndRecompose)
{
    Random random(12);
    for (int i = 0; i < 50; ++i) {
        // The scales are positive because a matrix cannot tell some signs apart: negating two axes
        // is itself a half turn, so such a scale could come back as a positive one with another
        // rotation.
        const Vector3 scale = random.vector(0.2f, 4.0f);
        const Quaternion rotation = random.rotation();
        const Vector3 translation = random.vector(-10.0f, 10.0f);
        Matrix m = Matrix::scaling(scale);
        m.rotateQuaternion(rotation);
        m.multiply(Matrix::translation(translation));

        Vector3 s, t;
        Quaternion q;
        m.decompose(s, &q, t);
        EXPECT_TRUE(near(s, scale, 1e-5f));
        EXPECT_TRUE(sameRotation(q, rotation, 1e-5f));
        // Exact, because the fourth row is still (0, 0, 0, 1) before the translation is multiplied
        // in, and it then receives the three values unrounded.
        EXPECT_EQ(t, translation);

        Matrix rebuilt = Matrix::scaling(s);
        rebuilt.rotateQuaternion(q);
        rebuilt.multiply(Matrix::translation(t));
        EXPECT_TRUE(near(rebuilt, m, 2e-5f));

        Matrix sm, rm, tm;
        m.decomposeMatrices(&sm, &rm, &tm);
        EXPECT_EQ(sm, Matrix::scaling(s));
        EXPECT_EQ(tm, Matrix::translation(t));
        EXPECT_TRUE(near(Matrix::multiply(Matrix::multiply(sm, rm), tm), m, 2e-5f));
        // decompose and decomposeMatrices must describe the same rotation, so the quaternion of
        // one is turned into a matrix and compared with the matrix of the other. This also avoids
        // the question of the quaternion's sign.
        Matrix fromQuaternion;
        fromQuaternion.rotateQuaternion(q);
        EXPECT_TRUE(near(rm, fromQuaternion, 1e-5f));
    }
}

// The quaternion and the three matrices are optional and may be null. The first row has no length,
// so its scale is 0 and its rotation row stays zero instead of becoming 0 / 0; the result is then
// not a true rotation. The nines in the fourth column must not reach any output.
TEST(MatrixTest, DecomposeSkipsMissingOutputsAndKeepsZeroRows)
{
    const Matrix m(0, 0, 0, 9, 0, 3, 0, 9, 0, 0, 2, 9, 4, 5, 6, 9);
    Vector3 s, t;
    m.decompose(s, nullptr, t);
    EXPECT_EQ(s, Vector3(0.0f, 3.0f, 2.0f));
    EXPECT_EQ(t, Vector3(4.0f, 5.0f, 6.0f));

    Matrix rotation;
    m.decomposeMatrices(nullptr, &rotation, nullptr);
    EXPECT_EQ(rotation, Matrix(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
}

// The rows of a row-vector matrix are the images of the axes, so right, up and front are rows 1 to
// 3 and the position is row 4. The fourth element of a row is left out, and nothing is normalised.
TEST(MatrixTest, RowAccessors)
{
    const Matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m.getRight(), Vector3(1, 2, 3));
    EXPECT_EQ(m.getUp(), Vector3(5, 6, 7));
    EXPECT_EQ(m.getFront(), Vector3(9, 10, 11));
    EXPECT_EQ(m.getPosition(), Vector3(13, 14, 15));
}

struct Camera {
    Vector3 eye, at, up;
};
const Camera cameras[] = {
    {{0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    {{3.0f, 4.0f, 5.0f}, {-1.0f, 0.5f, 2.0f}, {0.0f, 1.0f, 0.0f}},
    {{-2.0f, 1.0f, 7.0f}, {4.0f, -3.0f, 1.0f}, {0.3f, 2.0f, -0.1f}}, // up not unit, not orthogonal
};

// The third camera has an up vector that is neither of unit length nor at right angles to the
// view, so both functions must build an orthonormal basis from it as GLM does.
TEST(MatrixTest, ViewTransformsMatchGlm)
{
    for (const Camera& c : cameras) {
        EXPECT_TRUE(near(Matrix::viewTransformLH(c.eye, c.at, c.up),
            fromGlm(glm::lookAtLH(toGlm(c.eye), toGlm(c.at), toGlm(c.up))), 1e-5f));
        EXPECT_TRUE(near(Matrix::viewTransformRH(c.eye, c.at, c.up),
            fromGlm(glm::lookAtRH(toGlm(c.eye), toGlm(c.at), toGlm(c.up))), 1e-5f));
    }
}

// Checks the handedness without GLM. The eye moves to the origin and the target onto the z axis at
// its old distance, on the positive side for LH and the negative for RH: the first camera's target
// lands at z = 5 and z = −5.
TEST(MatrixTest, ViewTransformsPutTheTargetOnTheViewAxis)
{
    for (const Camera& c : cameras) {
        const float distance = (c.at - c.eye).getLength();
        const Matrix lh = Matrix::viewTransformLH(c.eye, c.at, c.up);
        const Matrix rh = Matrix::viewTransformRH(c.eye, c.at, c.up);
        EXPECT_TRUE(near(Vector3::transformCoord(c.eye, lh), Vector3(), 1e-5f));
        EXPECT_TRUE(near(Vector3::transformCoord(c.at, lh), Vector3(0.0f, 0.0f, distance), 1e-5f));
        EXPECT_TRUE(near(Vector3::transformCoord(c.at, rh), Vector3(0.0f, 0.0f, -distance), 1e-5f));
    }
}

// Two inputs leave the right axis undefined: a target equal to the eye gives no view direction,
// and an up vector along the view gives a zero cross product. m11 belongs to that axis, so both
// show there. No fallback view is put in their place.
TEST(MatrixTest, DegenerateViewGivesNaN)
{
    const Vector3 eye(1.0f, 2.0f, 3.0f);
    const Matrix same = Matrix::viewTransformLH(eye, eye, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(Math::isNaN(same.m11));
    const Matrix upAlongView =
        Matrix::viewTransformRH(eye, eye + Vector3(0.0f, 4.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(Math::isNaN(upAlongView.m11));
}

struct Frustum {
    float fovY, aspect, nearZ, farZ;
};
const Frustum frusta[] = {
    {Math::PI / 4.0f, 16.0f / 9.0f, 0.1f, 1000.0f},
    {1.2f, 1.0f, 1.0f, 10.0f},
    {0.5f, 0.75f, 2.0f, 3.0f},
};

// The ZO functions of GLM are named outright, so the comparison keeps the depth range 0 to 1
// whatever default GLM is configured with.
TEST(MatrixTest, PerspectiveMatchesGlmZeroToOneDepth)
{
    for (const Frustum& f : frusta) {
        EXPECT_TRUE(near(Matrix::perspectiveFovLH(f.fovY, f.aspect, f.nearZ, f.farZ),
            fromGlm(glm::perspectiveLH_ZO(f.fovY, f.aspect, f.nearZ, f.farZ)), 1e-5f));
        EXPECT_TRUE(near(Matrix::perspectiveFovRH(f.fovY, f.aspect, f.nearZ, f.farZ),
            fromGlm(glm::perspectiveRH_ZO(f.fovY, f.aspect, f.nearZ, f.farZ)), 1e-5f));
    }
}

TEST(MatrixTest, PerspectiveMapsNearAndFarToZeroAndOne)
{
    for (const Frustum& f : frusta) {
        const Matrix lh = Matrix::perspectiveFovLH(f.fovY, f.aspect, f.nearZ, f.farZ);
        const Matrix rh = Matrix::perspectiveFovRH(f.fovY, f.aspect, f.nearZ, f.farZ);
        EXPECT_NEAR(Vector3::transformCoord(Vector3(0.0f, 0.0f, f.nearZ), lh).z, 0.0f, 1e-5f);
        // For a near plane of 1 and a far plane of 10, z becomes 10 × 10/9 − 10/9 = 10 and w is
        // 10, so the depth is 1. The division by w in transformCoord is part of what is tested.
        EXPECT_NEAR(Vector3::transformCoord(Vector3(0.0f, 0.0f, f.farZ), lh).z, 1.0f, 1e-5f);
        // A right-handed view looks along −z, so the plane distances stay positive in the call and
        // only the points change sign.
        EXPECT_NEAR(Vector3::transformCoord(Vector3(0.0f, 0.0f, -f.nearZ), rh).z, 0.0f, 1e-5f);
        EXPECT_NEAR(Vector3::transformCoord(Vector3(0.0f, 0.0f, -f.farZ), rh).z, 1.0f, 1e-5f);
        // The top edge of the field of view lands on y = 1.
        const float top = f.nearZ * std::tan(f.fovY / 2.0f);
        // The height near × tan(fovY / 2) is multiplied by the cotangent of the same half angle
        // and divided by w = near, which leaves 1. This shows that fovY is the full vertical angle
        // in radians.
        EXPECT_NEAR(Vector3::transformCoord(Vector3(0.0f, top, f.nearZ), lh).y, 1.0f, 1e-5f);
    }
}

TEST(MatrixTest, OrthographicMatchesGlmZeroToOneDepth)
{
    struct Box {
        float width, height, nearZ, farZ;
    };
    const Box boxes[] = {
        {640.0f, 480.0f, 0.0f, 1.0f}, {2.0f, 3.0f, 0.5f, 100.0f}, {10.0f, 10.0f, -5.0f, 5.0f}};
    for (const Box& b : boxes) {
        // Nerova takes the full width and height of a box centred on the view axis, while GLM
        // takes its edges: a width of 640 becomes −320 to 320.
        const float w = b.width / 2.0f, h = b.height / 2.0f;
        const Matrix lh = Matrix::orthoLH(b.width, b.height, b.nearZ, b.farZ);
        const Matrix rh = Matrix::orthoRH(b.width, b.height, b.nearZ, b.farZ);
        EXPECT_TRUE(near(lh, fromGlm(glm::orthoLH_ZO(-w, w, -h, h, b.nearZ, b.farZ)), 1e-5f));
        EXPECT_TRUE(near(rh, fromGlm(glm::orthoRH_ZO(-w, w, -h, h, b.nearZ, b.farZ)), 1e-5f));
        // The far corner of the box lands on (1, 1, 1).
        EXPECT_TRUE(
            near(Vector3::transformCoord(Vector3(w, h, b.farZ), lh), Vector3(1.0f, 1.0f, 1.0f), 1e-5f));
        EXPECT_TRUE(
            near(Vector3::transformCoord(Vector3(w, h, -b.farZ), rh), Vector3(1.0f, 1.0f, 1.0f), 1e-5f));
    }
}

} // namespace
} // namespace Nerova
