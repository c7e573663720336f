#include <Nerova/Math/Matrix.h>

#include <Nerova/Math/Math.h>
#include <Nerova/Math/Quaternion.h>

#include <array>
#include <bit>
#include <cmath>

#include "Precise.h"

namespace Nerova {

namespace {

// The sixteen elements as an array, row by row, for the operations that are
// clearer as loops than as named fields.
using Cells = std::array<float, 16>;

Cells cellsOf(const Matrix& m) { return std::bit_cast<Cells>(m); }

Matrix matrixOf(const Cells& cells) { return std::bit_cast<Matrix>(cells); }

// The rotation matrix R(n, a) about a unit axis n, by rows.
Matrix axisRotation(const Vector3& n, float angle)
{
    const float c = Precise::cos(angle);
    const float s = Precise::sin(angle);
    const float t = 1.0f - c;
    return Matrix(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0.0f,
        t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0.0f, t * n.x * n.z + s * n.y,
        t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

// The rotation matrix R(q) of a quaternion taken as it is, by rows.
Matrix quaternionRotation(const Quaternion& q)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return Matrix(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f, 2.0f * (xy - wz),
        1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f, 2.0f * (xz + wy), 2.0f * (yz - wx),
        1.0f - 2.0f * (xx + yy), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

// The three Euler orders are cyclic shifts of one another: XYZ by 0 axes,
// YZX by 1 and ZXY by 2, which is the order's value. The same holds for the
// elementary rotations (Ry is Rx with its indices shifted by one), so one
// composition and one extraction serve all three orders.
bool isValidOrder(RotationOrder order)
{
    return order == RotationOrder::XYZ || order == RotationOrder::YZX || order == RotationOrder::ZXY;
}

// m = m × the rotation about coordinate axis 0 (X), 1 (Y) or 2 (Z). By the
// same cyclic symmetry each mixes only the next two columns (Rx: 2 and 3,
// Ry: 3 and 1, Rz: 1 and 2); the others keep their exact values, and no full
// 4×4 product is needed.
void rotateAboutAxis(Matrix& m, int axis, float angle)
{
    const float c = Precise::cos(angle);
    const float s = Precise::sin(angle);
    const int first = (axis + 1) % 3;
    const int second = (axis + 2) % 3;
    Cells cells = cellsOf(m);
    for (int row = 0; row < 4; ++row) {
        float& a = cells[row * 4 + first];
        float& b = cells[row * 4 + second];
        const float rotatedA = a * c - b * s;
        const float rotatedB = a * s + b * c;
        a = rotatedA;
        b = rotatedB;
    }
    m = matrixOf(cells);
}

// Rows 1 to 3 divided by their lengths; a row of length exactly 0 stays 0.
Matrix unscaledRotation(const Matrix& m, const Vector3& scale)
{
    auto divide = [](float value, float length) { return length == 0.0f ? 0.0f : value / length; };
    return Matrix(divide(m.m11, scale.x), divide(m.m12, scale.x), divide(m.m13, scale.x), 0.0f,
        divide(m.m21, scale.y), divide(m.m22, scale.y), divide(m.m23, scale.y), 0.0f, divide(m.m31, scale.z),
        divide(m.m32, scale.z), divide(m.m33, scale.z), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

Vector3 rowLengths(const Matrix& m)
{
    return Vector3(m.getRight().getLength(), m.getUp().getLength(), m.getFront().getLength());
}

// The view matrix of a camera whose viewing axis is z, at eye.
Matrix view(const Vector3& eye, const Vector3& z, const Vector3& up)
{
    const Vector3 x = Vector3::normalize(Vector3::cross(up, z));
    const Vector3 y = Vector3::cross(z, x);
    return Matrix(x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, -Vector3::dot(x, eye),
        -Vector3::dot(y, eye), -Vector3::dot(z, eye), 1.0f);
}

} // namespace

void Matrix::multiply(const Matrix& m) { *this = multiply(*this, m); }

Matrix Matrix::multiply(const Matrix& m1, const Matrix& m2)
{
    const Cells a = cellsOf(m1);
    const Cells b = cellsOf(m2);
    Cells r{};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r[row * 4 + col] = a[row * 4 + 0] * b[0 * 4 + col] + a[row * 4 + 1] * b[1 * 4 + col] +
                a[row * 4 + 2] * b[2 * 4 + col] + a[row * 4 + 3] * b[3 * 4 + col];
        }
    }
    return matrixOf(r);
}

Matrix Matrix::inverse(const Matrix& m)
{
    // 2×2 minors of rows 3-4 and of rows 1-2, named by their column pair.
    const float c12 = m.m31 * m.m42 - m.m32 * m.m41;
    const float c13 = m.m31 * m.m43 - m.m33 * m.m41;
    const float c14 = m.m31 * m.m44 - m.m34 * m.m41;
    const float c23 = m.m32 * m.m43 - m.m33 * m.m42;
    const float c24 = m.m32 * m.m44 - m.m34 * m.m42;
    const float c34 = m.m33 * m.m44 - m.m34 * m.m43;
    const float s12 = m.m11 * m.m22 - m.m12 * m.m21;
    const float s13 = m.m11 * m.m23 - m.m13 * m.m21;
    const float s14 = m.m11 * m.m24 - m.m14 * m.m21;
    const float s23 = m.m12 * m.m23 - m.m13 * m.m22;
    const float s24 = m.m12 * m.m24 - m.m14 * m.m22;
    const float s34 = m.m13 * m.m24 - m.m14 * m.m23;

    // Cofactors Cij, signed.
    const float C11 = m.m22 * c34 - m.m23 * c24 + m.m24 * c23;
    const float C12 = -(m.m21 * c34 - m.m23 * c14 + m.m24 * c13);
    const float C13 = m.m21 * c24 - m.m22 * c14 + m.m24 * c12;
    const float C14 = -(m.m21 * c23 - m.m22 * c13 + m.m23 * c12);

    const float det = m.m11 * C11 + m.m12 * C12 + m.m13 * C13 + m.m14 * C14;
    if (det == 0.0f) return Matrix();

    const float C21 = -(m.m12 * c34 - m.m13 * c24 + m.m14 * c23);
    const float C22 = m.m11 * c34 - m.m13 * c14 + m.m14 * c13;
    const float C23 = -(m.m11 * c24 - m.m12 * c14 + m.m14 * c12);
    const float C24 = m.m11 * c23 - m.m12 * c13 + m.m13 * c12;

    const float C31 = m.m42 * s34 - m.m43 * s24 + m.m44 * s23;
    const float C32 = -(m.m41 * s34 - m.m43 * s14 + m.m44 * s13);
    const float C33 = m.m41 * s24 - m.m42 * s14 + m.m44 * s12;
    const float C34 = -(m.m41 * s23 - m.m42 * s13 + m.m43 * s12);

    const float C41 = -(m.m32 * s34 - m.m33 * s24 + m.m34 * s23);
    const float C42 = m.m31 * s34 - m.m33 * s14 + m.m34 * s13;
    const float C43 = -(m.m31 * s24 - m.m32 * s14 + m.m34 * s12);
    const float C44 = m.m31 * s23 - m.m32 * s13 + m.m33 * s12;

    // The adjugate (the transposed cofactors) over the determinant.
    const float f = 1.0f / det;
    return Matrix(C11 * f, C21 * f, C31 * f, C41 * f, C12 * f, C22 * f, C32 * f, C42 * f, C13 * f, C23 * f,
        C33 * f, C43 * f, C14 * f, C24 * f, C34 * f, C44 * f);
}

Matrix Matrix::transpose(const Matrix& m)
{
    return Matrix(m.m11, m.m21, m.m31, m.m41, m.m12, m.m22, m.m32, m.m42, m.m13, m.m23, m.m33, m.m43, m.m14,
        m.m24, m.m34, m.m44);
}

void Matrix::translate(float x, float y, float z)
{
    m41 += x;
    m42 += y;
    m43 += z;
}

void Matrix::translate(const Vector3& v) { translate(v.x, v.y, v.z); }

Matrix Matrix::translation(const Vector3& v)
{
    Matrix m;
    m.m41 = v.x;
    m.m42 = v.y;
    m.m43 = v.z;
    return m;
}

Matrix Matrix::scaling(float s) { return scaling(s, s, s); }

Matrix Matrix::scaling(float sx, float sy, float sz)
{
    Matrix m;
    m.m11 = sx;
    m.m22 = sy;
    m.m33 = sz;
    return m;
}

Matrix Matrix::scaling(const Vector3& s) { return scaling(s.x, s.y, s.z); }

void Matrix::rotateX(float angle) { rotateAboutAxis(*this, 0, angle); }

void Matrix::rotateY(float angle) { rotateAboutAxis(*this, 1, angle); }

void Matrix::rotateZ(float angle) { rotateAboutAxis(*this, 2, angle); }

void Matrix::rotateAxis(const Vector3& axis, float angle)
{
    // An axis of exactly unit squared length is used bit for bit as given.
    const Vector3 n = axis.getSquareLength() == 1.0f ? axis : Vector3::normalize(axis);
    multiply(axisRotation(n, angle));
}

void Matrix::rotateQuaternion(const Quaternion& q) { multiply(quaternionRotation(q)); }

Matrix Matrix::rotationEulerAngles(const Vector3& angles, RotationOrder order)
{
    Matrix m;
    if (!isValidOrder(order)) return m;

    const float angle[3] = {angles.x, angles.y, angles.z};
    const int shift = static_cast<int>(order);
    for (int step = 0; step < 3; ++step) {
        const int axis = (step + shift) % 3;
        rotateAboutAxis(m, axis, angle[axis]);
    }
    return m;
}

Vector3 Matrix::toEulerAngles(RotationOrder order, bool* solved) const
{
    if (!isValidOrder(order)) return Vector3();

    // Written for XYZ, where the first angle is x, the middle y and the last
    // z; element (r, c) of the other orders is (r + shift, c + shift) mod 3.
    const int shift = static_cast<int>(order);
    const Cells cells = cellsOf(*this);
    auto at = [&](int row, int col) { return cells[((row + shift) % 3) * 4 + (col + shift) % 3]; };

    // Beyond this the middle angle's cosine is too small to divide by.
    constexpr float gimbalSine = 0.9999f;
    // Hosts receive this float for ±90°, slightly off π/2; it is kept.
    constexpr float gimbalAngle = 1.5708f;

    float first = 0.0f;
    float middle = 0.0f;
    float last = 0.0f;
    bool isSolved = false;

    const float sineMiddle = at(0, 2);
    if (std::fabs(sineMiddle) <= gimbalSine) {
        middle = -Precise::asin(sineMiddle);
        first = Precise::asin(at(1, 2) / Precise::cos(middle));
        if (!std::isnan(first)) {
            if (at(2, 2) < 0.0f) first = Math::PI - first;
            last = Precise::atan2(at(0, 1), at(0, 0));
            isSolved = true;
        }
    }
    if (!isSolved) {
        // Only the sum or difference of the first and last angles is
        // defined: put it all into the last one.
        first = 0.0f;
        middle = sineMiddle < 0.0f ? gimbalAngle : -gimbalAngle;
        last = Precise::atan2(-at(1, 0), at(1, 1));
    }
    if (solved != nullptr) *solved = isSolved;

    float angle[3];
    angle[shift % 3] = first;
    angle[(shift + 1) % 3] = middle;
    angle[(shift + 2) % 3] = last;
    return Vector3(angle[0], angle[1], angle[2]);
}

void Matrix::decompose(Vector3& scale, Quaternion* rotation, Vector3& translation) const
{
    scale = rowLengths(*this);
    if (rotation != nullptr) *rotation = Quaternion::rotationMatrix(unscaledRotation(*this, scale));
    translation = getPosition();
}

void Matrix::decomposeMatrices(Matrix* scale, Matrix* rotation, Matrix* translation) const
{
    const Vector3 lengths = rowLengths(*this);
    if (scale != nullptr) *scale = scaling(lengths);
    if (rotation != nullptr) *rotation = unscaledRotation(*this, lengths);
    if (translation != nullptr) *translation = Matrix::translation(getPosition());
}

Matrix Matrix::viewTransformLH(const Vector3& eye, const Vector3& lookAt, const Vector3& up)
{
    return view(eye, Vector3::normalize(lookAt - eye), up);
}

Matrix Matrix::viewTransformRH(const Vector3& eye, const Vector3& lookAt, const Vector3& up)
{
    return view(eye, Vector3::normalize(eye - lookAt), up);
}

Matrix Matrix::perspectiveFovLH(float fovY, float aspect, float nearZ, float farZ)
{
    const float ys = 1.0f / Precise::tan(fovY * 0.5f);
    const float depth = farZ - nearZ;
    return Matrix(ys / aspect, 0.0f, 0.0f, 0.0f, 0.0f, ys, 0.0f, 0.0f, 0.0f, 0.0f, farZ / depth, 1.0f, 0.0f,
        0.0f, -(nearZ * farZ / depth), 0.0f);
}

Matrix Matrix::perspectiveFovRH(float fovY, float aspect, float nearZ, float farZ)
{
    const float ys = 1.0f / Precise::tan(fovY * 0.5f);
    const float depth = nearZ - farZ;
    return Matrix(ys / aspect, 0.0f, 0.0f, 0.0f, 0.0f, ys, 0.0f, 0.0f, 0.0f, 0.0f, farZ / depth, -1.0f, 0.0f,
        0.0f, nearZ * farZ / depth, 0.0f);
}

Matrix Matrix::orthoLH(float width, float height, float nearZ, float farZ)
{
    return Matrix(2.0f / width, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / height, 0.0f, 0.0f, 0.0f, 0.0f,
        1.0f / (farZ - nearZ), 0.0f, 0.0f, 0.0f, nearZ / (nearZ - farZ), 1.0f);
}

Matrix Matrix::orthoRH(float width, float height, float nearZ, float farZ)
{
    Matrix m = orthoLH(width, height, nearZ, farZ);
    m.m33 = 1.0f / (nearZ - farZ);
    return m;
}

} // namespace Nerova
