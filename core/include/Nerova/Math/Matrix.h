// 4×4 float matrix for row vectors.
#pragma once

#include <type_traits>

#include <Nerova/Math/RotationOrder.h>
#include <Nerova/Math/Vector3.h>

namespace Nerova {

struct Quaternion;

/// A 4×4 float matrix stored row by row (m11, m12, … m44), laid out like the
/// C interface's NRMatrix.
///
/// Vectors are rows: a point p transforms as p × M, and "A, then B" is A × B.
/// Rows 1 to 3 of a world matrix are the transformed x, y and z axes and row 4
/// holds the translation (m41, m42, m43). Angles are radians. The elementary
/// rotations, by rows (c = cos a, s = sin a):
///   Rx(a): (1, 0, 0), (0, c, s), (0, −s, c)
///   Ry(a): (c, 0, −s), (0, 1, 0), (s, 0, c)
///   Rz(a): (c, s, 0), (−s, c, 0), (0, 0, 1)
///
/// Nothing here fails or throws. Degenerate input gives defined results that
/// hosts receive through the C interface: they are listed per operation.
struct Matrix {
    float m11, m12, m13, m14;
    float m21, m22, m23, m24;
    float m31, m32, m33, m34;
    float m41, m42, m43, m44;

    /// The identity.
    constexpr Matrix() :
        m11(1), m12(0), m13(0), m14(0), m21(0), m22(1), m23(0), m24(0), m31(0), m32(0), m33(1), m34(0),
        m41(0), m42(0), m43(0), m44(1)
    { }

    /// The sixteen elements row by row.
    constexpr Matrix(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
        float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44) :
        m11(m11),
        m12(m12), m13(m13), m14(m14), m21(m21), m22(m22), m23(m23), m24(m24), m31(m31), m32(m32), m33(m33),
        m34(m34), m41(m41), m42(m42), m43(m43), m44(m44)
    { }

    bool operator==(const Matrix&) const = default;

    /// Row 1, the transformed x axis (m11, m12, m13).
    Vector3 getRight() const { return Vector3(m11, m12, m13); }
    /// Row 2, the transformed y axis (m21, m22, m23).
    Vector3 getUp() const { return Vector3(m21, m22, m23); }
    /// Row 3, the transformed z axis (m31, m32, m33).
    Vector3 getFront() const { return Vector3(m31, m32, m33); }
    /// Row 4, the translation (m41, m42, m43).
    Vector3 getPosition() const { return Vector3(m41, m42, m43); }

    /// this = this × m. m may be this matrix itself.
    void multiply(const Matrix& m);

    /// m1 × m2: the transform m1 followed by m2.
    static Matrix multiply(const Matrix& m1, const Matrix& m2);

    /// The inverse, by cofactors expanded along row 1. When the determinant
    /// is exactly 0 the result is the identity: a singular matrix is not
    /// reported as an error. A NaN determinant gives NaN elements.
    static Matrix inverse(const Matrix& m);

    static Matrix transpose(const Matrix& m);

    /// m41 += x, m42 += y, m43 += z; nothing else changes, whatever the
    /// fourth column holds.
    void translate(float x, float y, float z);
    void translate(const Vector3& v);

    /// The identity with row 4 = (v.x, v.y, v.z, 1).
    static Matrix translation(const Vector3& v);

    /// The diagonal (sx, sy, sz, 1), every other element 0.
    static Matrix scaling(float s);
    static Matrix scaling(float sx, float sy, float sz);
    static Matrix scaling(const Vector3& s);

    /// this = this × Rx(angle), Ry(angle) or Rz(angle). Only the columns that
    /// the rotation touches change (Rx: 2 and 3; Ry: 1 and 3; Rz: 1 and 2).
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);

    /// this = this × R(axis, angle). The axis is normalised unless its
    /// squared length is exactly 1; a zero axis gives NaN elements.
    void rotateAxis(const Vector3& axis, float angle);

    /// this = this × R(q). q is used as given, not normalised.
    void rotateQuaternion(const Quaternion& q);

    /// The rotation about the three axes, each by its own component of
    /// angles (x about X, y about Y, z about Z), applied in the given order:
    /// XYZ = Rx × Ry × Rz, YZX = Ry × Rz × Rx, ZXY = Rz × Rx × Ry.
    /// Any other order value yields the identity.
    static Matrix rotationEulerAngles(const Vector3& angles, RotationOrder order);

    /// The Euler angles (x, y, z) of the upper 3×3 rotation for the given
    /// order, such that rotationEulerAngles rebuilds the rotation.
    ///
    /// The middle angle of the order (Y for XYZ, Z for YZX, X for ZXY) is in
    /// [−π/2, π/2]; the first may lie in (π/2, 3π/2) and the last is in
    /// (−π, π]. When the middle angle's sine exceeds 0.9999 in magnitude, or
    /// the first angle cannot be solved, the rotation is in gimbal lock: the
    /// first angle becomes 0, the middle ±1.5708 (that float, not π/2) and
    /// the last takes the whole remaining turn; *solved is then false, and
    /// true otherwise. An order outside 0–2 yields (0, 0, 0) and leaves
    /// *solved unchanged. solved may be null. The first angle comes from an
    /// arc sine, so within a few hundredths of ±π/2 it is accurate to about
    /// 3e-4 only.
    Vector3 toEulerAngles(RotationOrder order, bool* solved = nullptr) const;

    /// Splits the matrix into scale × rotation × translation: the scales are
    /// the lengths of rows 1 to 3, the rotation is rotationMatrix of those
    /// rows divided by their lengths, and the translation is row 4. rotation
    /// may be null. A mirrored matrix (negative determinant) has no such
    /// split; its rotation is then not a rotation.
    void decompose(Vector3& scale, Quaternion* rotation, Vector3& translation) const;

    /// The same split as three matrices, each output optional. A row of
    /// length exactly 0 gives a zero row in the rotation matrix.
    void decomposeMatrices(Matrix* scale, Matrix* rotation, Matrix* translation) const;

    /// The left-handed view matrix of a camera at eye looking at lookAt:
    /// z = normalize(lookAt − eye), x = normalize(up × z), y = z × x.
    /// Nothing is tested: eye == lookAt, or up along the view direction,
    /// gives NaN elements.
    static Matrix viewTransformLH(const Vector3& eye, const Vector3& lookAt, const Vector3& up);

    /// The right-handed form: z = normalize(eye − lookAt).
    static Matrix viewTransformRH(const Vector3& eye, const Vector3& lookAt, const Vector3& up);

    /// Perspective projection with a vertical field of view (radians) and
    /// aspect = width / height, mapping view depth near..far to 0..1 in the
    /// left-handed form (depth along +z), in the right-handed form along −z.
    /// Degenerate values (near == far, aspect 0, fovY 0) give infinite or
    /// NaN elements.
    static Matrix perspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);
    static Matrix perspectiveFovRH(float fovY, float aspect, float nearZ, float farZ);

    /// Orthographic projection of a width × height view volume centred on
    /// the view axis, depth near..far to 0..1 (RH: along −z). A width or
    /// height of 0, or near == far, gives infinite elements.
    static Matrix orthoLH(float width, float height, float nearZ, float farZ);
    static Matrix orthoRH(float width, float height, float nearZ, float farZ);
};

static_assert(sizeof(Matrix) == 16 * sizeof(float));
// Hosts pass the C records of the same layout; they are copied as bytes.
static_assert(std::is_standard_layout_v<Matrix> && std::is_trivially_copyable_v<Matrix>);

} // namespace Nerova
