// Conversions between Nerova's math types and the two independent
// implementations the tests compare with, plus tolerant comparisons.
//
// Conventions, written out once:
// - Nerova uses row vectors: p' = p × M, "A then B" is A × B, and a rotation
//   matrix is the transpose of the column-vector matrix of the same rotation.
// - Eigen is read element by element: toEigen(M)(r, c) is Nerova's m(r+1)(c+1),
//   so plain matrix products agree directly; a column-vector transform R of
//   Eigen corresponds to Nerova's R transposed.
// - GLM is column-major and uses column vectors: its memory holds column 0
//   first. Nerova's row-vector matrix is GLM's transposed, and the transpose
//   of a column-major array read row by row is the same array, so the 16
//   floats of a GLM matrix are exactly the 16 floats of the Nerova matrix.
#pragma once

#include <Nerova/Math/Matrix.h>
#include <Nerova/Math/Quaternion.h>
#include <Nerova/Math/Vector3.h>
#include <Nerova/Math/Vector4.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>

namespace Nerova::MathTest {

inline std::array<float, 16> cells(const Matrix& m) { return std::bit_cast<std::array<float, 16>>(m); }

inline Matrix fromCells(const std::array<float, 16>& c) { return std::bit_cast<Matrix>(c); }

inline Eigen::Matrix4f toEigen(const Matrix& m)
{
    const auto c = cells(m);
    Eigen::Matrix4f e;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) e(r, k) = c[r * 4 + k];
    return e;
}

inline Matrix matrixFromEigen(const Eigen::Matrix4f& e)
{
    std::array<float, 16> c{};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) c[r * 4 + k] = e(r, k);
    return fromCells(c);
}

/// Nerova's row-vector matrix of Eigen's column-vector rotation R.
inline Matrix fromEigenRotation(const Eigen::Matrix3f& r)
{
    Eigen::Matrix4f e = Eigen::Matrix4f::Identity();
    e.topLeftCorner<3, 3>() = r.transpose();
    return matrixFromEigen(e);
}

inline Matrix fromGlm(const glm::mat4& g)
{
    std::array<float, 16> c{};
    std::memcpy(c.data(), glm::value_ptr(g), sizeof c);
    return fromCells(c);
}

inline Eigen::Vector3f toEigen(const Vector3& v) { return Eigen::Vector3f(v.x, v.y, v.z); }
inline Vector3 vectorFromEigen(const Eigen::Vector3f& v) { return Vector3(v.x(), v.y(), v.z()); }
inline glm::vec3 toGlm(const Vector3& v) { return glm::vec3(v.x, v.y, v.z); }

inline Eigen::Quaternionf toEigen(const Quaternion& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }
inline Quaternion fromEigen(const Eigen::Quaternionf& q) { return Quaternion(q.x(), q.y(), q.z(), q.w()); }

/// Elements agree within tolerance × max(1, |expected|).
inline ::testing::AssertionResult near(const Matrix& actual, const Matrix& expected, float tolerance)
{
    const auto a = cells(actual);
    const auto e = cells(expected);
    for (int i = 0; i < 16; ++i) {
        const float limit = tolerance * std::fmax(1.0f, std::fabs(e[i]));
        if (!(std::fabs(a[i] - e[i]) <= limit)) {
            return ::testing::AssertionFailure()
                << "m" << (i / 4 + 1) << (i % 4 + 1) << " is " << a[i] << ", expected " << e[i];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near(const Vector3& actual, const Vector3& expected, float tolerance)
{
    const float a[3] = {actual.x, actual.y, actual.z};
    const float e[3] = {expected.x, expected.y, expected.z};
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(a[i] - e[i]) <= tolerance * std::fmax(1.0f, std::fabs(e[i])))) {
            return ::testing::AssertionFailure()
                << "(" << a[0] << ", " << a[1] << ", " << a[2] << ") expected (" << e[0] << ", " << e[1]
                << ", " << e[2] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult near(const Quaternion& actual, const Quaternion& expected, float tolerance)
{
    const float a[4] = {actual.x, actual.y, actual.z, actual.w};
    const float e[4] = {expected.x, expected.y, expected.z, expected.w};
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(a[i] - e[i]) <= tolerance * std::fmax(1.0f, std::fabs(e[i])))) {
            return ::testing::AssertionFailure()
                << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << ") expected (" << e[0]
                << ", " << e[1] << ", " << e[2] << ", " << e[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

/// The same rotation: q or −q.
inline ::testing::AssertionResult sameRotation(
    const Quaternion& actual, const Quaternion& expected, float tolerance)
{
    if (near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
    return near(actual, Quaternion(-expected.x, -expected.y, -expected.z, -expected.w), tolerance);
}

/// Random values from a fixed seed, so every run checks the same cases.
class Random {
public:
    explicit Random(unsigned seed) : m_engine(seed) { }

    float uniform(float low, float high)
    {
        return std::uniform_real_distribution<float>(low, high)(m_engine);
    }

    Vector3 vector(float low, float high)
    {
        return Vector3(uniform(low, high), uniform(low, high), uniform(low, high));
    }

    Matrix matrix(float low, float high)
    {
        std::array<float, 16> c{};
        for (float& v : c) v = uniform(low, high);
        return fromCells(c);
    }

    /// A unit quaternion of a random rotation.
    Quaternion rotation()
    {
        const Vector3 axis = Vector3::normalize(vector(-1.0f, 1.0f));
        return fromEigen(Eigen::Quaternionf(Eigen::AngleAxisf(uniform(-3.0f, 3.0f), toEigen(axis))));
    }

private:
    std::mt19937 m_engine;
};

} // namespace Nerova::MathTest
