// The math exports: thin shells over the core math. Each checks its pointers,
// computes into a local and only then writes its output, so an output may be
// the same record as an input. They touch no state of the C interface and
// raise nothing.
#include "NRExport.h"

#include <Nerova/Math/Matrix.h>
#include <Nerova/Math/Quaternion.h>
#include <Nerova/Math/RotationOrder.h>
#include <Nerova/Math/Vector2.h>
#include <Nerova/Math/Vector3.h>
#include <Nerova/Math/Vector4.h>

#include <bit>

using namespace Nerova;

namespace {

// Each C record must have the size of its core type, or the build stops. The checks cover size
// only, so the order of the fields has to be kept equal by hand when a type changes.
static_assert(sizeof(NRVector2) == sizeof(Vector2));
static_assert(sizeof(NRVector3) == sizeof(Vector3));
static_assert(sizeof(NRVector4) == sizeof(Vector4));
static_assert(sizeof(NRQuaternion) == sizeof(Quaternion));
static_assert(sizeof(NRMatrix) == sizeof(Matrix));

// The C records and the core types share their layout; converting is a copy.
Vector2 in(const NRVector2* v) { return std::bit_cast<Vector2>(*v); }
// The in overloads read through the pointer at once, so callers test for null first. They return a
// value, which lets a later write to the same record leave the input of a running computation
// alone.
Vector3 in(const NRVector3* v) { return std::bit_cast<Vector3>(*v); }
Quaternion in(const NRQuaternion* q) { return std::bit_cast<Quaternion>(*q); }
Matrix in(const NRMatrix* m) { return std::bit_cast<Matrix>(*m); }

// The out overloads also write without a null test. Calling them last is what makes it possible
// for a result to share a record with an input.
void out(NRVector2* to, const Vector2& v) { *to = std::bit_cast<NRVector2>(v); }
void out(NRVector3* to, const Vector3& v) { *to = std::bit_cast<NRVector3>(v); }
void out(NRVector4* to, const Vector4& v) { *to = std::bit_cast<NRVector4>(v); }
void out(NRQuaternion* to, const Quaternion& q) { *to = std::bit_cast<NRQuaternion>(q); }
void out(NRMatrix* to, const Matrix& m) { *to = std::bit_cast<NRMatrix>(m); }

// Accepts pointers of different types in one call, such as a vector, a matrix and a result. The
// fold stops at the first null and does not read through any of the pointers.
template <typename... P>
bool anyNull(const P*... pointers)
{
    return ((pointers == nullptr) || ...);
}

// Applies an in-place matrix operation to the caller's matrix.
template <typename Op>
NRResult changeMatrix(NRMatrix* m, Op op)
{
    // The null test for the matrix lives here, so the exports built on this helper test only their
    // other pointers.
    if (!m) {
        return NR_ERROR_ARGUMENT;
    }
    // The operation works on a copy that is written back once it is complete, so the host's record
    // does not hold a half-changed matrix in between.
    Matrix value = in(m);
    op(value);
    out(m, value);
    return NR_OK;
}

// Combines a rotation with what the matrix already holds and does not replace it. The host passes
// the order as an integer that uses the numbering of RotationOrder.
NRResult rotateEuler(NRMatrix* m, const Vector3& angles, int order)
{
    return changeMatrix(m, [&](Matrix& value) {
        value.multiply(Matrix::rotationEulerAngles(angles, static_cast<RotationOrder>(order)));
    });
}

// Shared by all the scale exports. A uniform factor arrives as three equal values, so a scale of 2
// becomes scaling(2, 2, 2), multiplied into the existing matrix.
NRResult scale(NRMatrix* m, float x, float y, float z)
{
    return changeMatrix(m, [&](Matrix& value) { value.multiply(Matrix::scaling(x, y, z)); });
}

// Serves vectors and quaternions alike through a pointer to their first component. It relies on X,
// Y, Z and W being four floats in a row, in that order.
NRResult setFour(float* components, float x, float y, float z, float w)
{
    if (!components) {
        return NR_ERROR_ARGUMENT;
    }
    components[0] = x;
    components[1] = y;
    components[2] = z;
    components[3] = w;
    return NR_OK;
}

// Runs a float export and stores its result as a double. The type changes but the precision does
// not: the value still has about seven significant digits.
template <typename T>
NRResult widened(NRResult (*floatForm)(const T*, float*), const T* v, double* result)
{
    // The float form writes here and not to the host's double, so a failed call leaves the host's
    // output untouched.
    float value = 0.0f;
    // Only the result is tested here, and the float form tests the vector. A null argument is the
    // only failure the float forms report, so one code covers both cases.
    if (!result || floatForm(v, &value) != NR_OK) {
        return NR_ERROR_ARGUMENT;
    }
    *result = value;
    return NR_OK;
}

} // namespace

// ---- Vector2 ---------------------------------------------------------------

NR_API NRResult NRVector2_Set(NRVector2* v, float x, float y)
{
    // This setter writes the fields directly and reads nothing first, so the record may be
    // uninitialised.
    if (!v) return NR_ERROR_ARGUMENT;
    v->X = x;
    v->Y = y;
    return NR_OK;
}

NR_API NRResult NRVector2_GetLength(const NRVector2* v, float* length)
{
    if (anyNull(v, length)) return NR_ERROR_ARGUMENT;
    *length = in(v).getLength();
    return NR_OK;
}

NR_API NRResult NRVector2_GetLengthD(const NRVector2* v, double* length)
{
    // The record type of the template is deduced from the function passed, so the float form and
    // the vector pointer must belong together.
    return widened(NRVector2_GetLength, v, length);
}

NR_API NRResult NRVector2_GetSquareLength(const NRVector2* v, float* length)
{
    if (anyNull(v, length)) return NR_ERROR_ARGUMENT;
    *length = in(v).getSquareLength();
    return NR_OK;
}

NR_API NRResult NRVector2_GetSquareLengthD(const NRVector2* v, double* length)
{
    return widened(NRVector2_GetSquareLength, v, length);
}

NR_API NRResult NRVector2_Normalize(const NRVector2* v, NRVector2* result)
{
    if (anyNull(v, result)) return NR_ERROR_ARGUMENT;
    // The input is copied and the result computed before anything is written, which the in-place
    // form below depends on.
    out(result, Vector2::normalize(in(v)));
    return NR_OK;
}

// Passes one record as both input and output. A null pointer is refused by the called form.
NR_API NRResult NRVector2_NormalizeV(NRVector2* v) { return NRVector2_Normalize(v, v); }

// ---- Vector3 ---------------------------------------------------------------

NR_API NRResult NRVector3_Set(NRVector3* v, float x, float y, float z)
{
    if (!v) return NR_ERROR_ARGUMENT;
    out(v, Vector3(x, y, z));
    return NR_OK;
}

NR_API NRResult NRVector3_SetVZ(NRVector3* v, const NRVector2* xy, float z)
{
    if (anyNull(v, xy)) return NR_ERROR_ARGUMENT;
    // X and Y come from the two-component record and Z from the argument. The whole vector is
    // built before the write.
    out(v, Vector3(xy->X, xy->Y, z));
    return NR_OK;
}

NR_API NRResult NRVector3_GetLength(const NRVector3* v, float* length)
{
    if (anyNull(v, length)) return NR_ERROR_ARGUMENT;
    *length = in(v).getLength();
    return NR_OK;
}

NR_API NRResult NRVector3_GetLengthD(const NRVector3* v, double* length)
{
    return widened(NRVector3_GetLength, v, length);
}

NR_API NRResult NRVector3_GetSquareLength(const NRVector3* v, float* length)
{
    if (anyNull(v, length)) return NR_ERROR_ARGUMENT;
    *length = in(v).getSquareLength();
    return NR_OK;
}

NR_API NRResult NRVector3_GetSquareLengthD(const NRVector3* v, double* length)
{
    // Skips nothing that the float form does: the sum of squares is computed in float and then
    // widened, so large values overflow as floats do.
    return widened(NRVector3_GetSquareLength, v, length);
}

NR_API NRResult NRVector3_Dot(const NRVector3* a, const NRVector3* b, float* dot)
{
    if (anyNull(a, b, dot)) return NR_ERROR_ARGUMENT;
    *dot = Vector3::dot(in(a), in(b));
    return NR_OK;
}

NR_API NRResult NRVector3_DotD(const NRVector3* a, const NRVector3* b, double* dot)
{
    // widened takes a single input, so the two-vector case repeats its steps here: compute into a
    // local float, then store it as a double only on success.
    float value = 0.0f;
    if (!dot || NRVector3_Dot(a, b, &value) != NR_OK) return NR_ERROR_ARGUMENT;
    *dot = value;
    return NR_OK;
}

NR_API NRResult NRVector3_Cross(const NRVector3* a, const NRVector3* b, NRVector3* result)
{
    if (anyNull(a, b, result)) return NR_ERROR_ARGUMENT;
    // The order of the operands matters, because swapping them turns the sign of a cross product.
    // The result may be the same record as a or b.
    out(result, Vector3::cross(in(a), in(b)));
    return NR_OK;
}

NR_API NRResult NRVector3_Normalize(const NRVector3* v, NRVector3* result)
{
    if (anyNull(v, result)) return NR_ERROR_ARGUMENT;
    out(result, Vector3::normalize(in(v)));
    return NR_OK;
}

NR_API NRResult NRVector3_NormalizeV(NRVector3* v) { return NRVector3_Normalize(v, v); }

NR_API NRResult NRVector3_Lerp(const NRVector3* a, const NRVector3* b, float t, NRVector3* result)
{
    if (anyNull(a, b, result)) return NR_ERROR_ARGUMENT;
    // The factor t is passed on as given, with no clamp to the range 0 to 1 at this level.
    out(result, Vector3::lerp(in(a), in(b), t));
    return NR_OK;
}

NR_API NRResult NRVector3_LerpD(const NRVector3* a, const NRVector3* b, double t, NRVector3* result)
{
    // The factor is narrowed to float first, so 0.1 becomes the float nearest to it. The pointers
    // are tested by the float form.
    return NRVector3_Lerp(a, b, static_cast<float>(t), result);
}

NR_API NRResult NRVector3_CatmullRom(const NRVector3* p1, const NRVector3* p2, const NRVector3* p3,
    const NRVector3* p4, float t, NRVector3* result)
{
    // All four control points are required, the outer two included, so a host at the end of a path
    // has to supply a point there as well.
    if (anyNull(p1, p2, p3, p4, result)) return NR_ERROR_ARGUMENT;
    out(result, Vector3::catmullRom(in(p1), in(p2), in(p3), in(p4), t));
    return NR_OK;
}

NR_API NRResult NRVector3_CatmullRomD(const NRVector3* p1, const NRVector3* p2, const NRVector3* p3,
    const NRVector3* p4, double t, NRVector3* result)
{
    return NRVector3_CatmullRom(p1, p2, p3, p4, static_cast<float>(t), result);
}

NR_API NRResult NRVector3_Reflect(const NRVector3* v, const NRVector3* normal, NRVector3* result)
{
    if (anyNull(v, normal, result)) return NR_ERROR_ARGUMENT;
    // The normal is used as passed and is not brought to unit length here. The same holds for
    // NRVector3_Slide.
    out(result, Vector3::reflect(in(v), in(normal)));
    return NR_OK;
}

NR_API NRResult NRVector3_Slide(const NRVector3* v, const NRVector3* normal, NRVector3* result)
{
    if (anyNull(v, normal, result)) return NR_ERROR_ARGUMENT;
    out(result, Vector3::slide(in(v), in(normal)));
    return NR_OK;
}

NR_API NRResult NRVector3_Transform(const NRVector3* v, const NRMatrix* m, NRVector4* result)
{
    if (anyNull(v, m, result)) return NR_ERROR_ARGUMENT;
    // The result has four components, so the host must pass an NRVector4. Use
    // NRVector3_TransformCoord when a three-component result is wanted.
    out(result, Vector3::transform(in(v), in(m)));
    return NR_OK;
}

NR_API NRResult NRVector3_TransformCoord(const NRVector3* v, const NRMatrix* m, NRVector3* result)
{
    if (anyNull(v, m, result)) return NR_ERROR_ARGUMENT;
    out(result, Vector3::transformCoord(in(v), in(m)));
    return NR_OK;
}

// ---- Vector4 and Quaternion setters -----------------------------------------

NR_API NRResult NRVector4_Set(NRVector4* v, float x, float y, float z, float w)
{
    // A null record must be turned into a null component pointer before its field is named.
    // setFour then refuses it.
    return setFour(v ? &v->X : nullptr, x, y, z, w);
}

NR_API NRResult NRQuaternion_Set(NRQuaternion* q, float x, float y, float z, float w)
{
    return setFour(q ? &q->X : nullptr, x, y, z, w);
}

// ---- Matrix ----------------------------------------------------------------

NR_API NRResult NRMatrix_Identity(NRMatrix* result)
{
    if (!result) return NR_ERROR_ARGUMENT;
    // The default-constructed core matrix serves as the identity, so this export depends on that
    // constructor.
    out(result, Matrix());
    return NR_OK;
}

NR_API NRResult NRMatrix_Translate(NRMatrix* m, float x, float y, float z)
{
    // Changes the matrix the host passes in, so calls build on one another. Start from
    // NRMatrix_Identity to get a translation alone.
    return changeMatrix(m, [&](Matrix& value) { value.translate(x, y, z); });
}

NR_API NRResult NRMatrix_TranslateD(NRMatrix* m, double x, double y, double z)
{
    // Each offset is narrowed by itself. Whole numbers above 16777216 may not survive: 16777217
    // becomes 16777216.
    return NRMatrix_Translate(m, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

NR_API NRResult NRMatrix_TranslateVec3(NRMatrix* m, const NRVector3* v)
{
    // The vector is tested here because its fields are read for the call. The matrix is left to
    // changeMatrix.
    if (!v) return NR_ERROR_ARGUMENT;
    return NRMatrix_Translate(m, v->X, v->Y, v->Z);
}

NR_API NRResult NRMatrix_RotateX(NRMatrix* m, float angle)
{
    // Like the translation, this turns the existing matrix further. The angle reaches the core in
    // the unit the host used, with no conversion.
    return changeMatrix(m, [&](Matrix& value) { value.rotateX(angle); });
}

NR_API NRResult NRMatrix_RotateXD(NRMatrix* m, double angle)
{
    return NRMatrix_RotateX(m, static_cast<float>(angle));
}

NR_API NRResult NRMatrix_RotateY(NRMatrix* m, float angle)
{
    return changeMatrix(m, [&](Matrix& value) { value.rotateY(angle); });
}

NR_API NRResult NRMatrix_RotateYD(NRMatrix* m, double angle)
{
    return NRMatrix_RotateY(m, static_cast<float>(angle));
}

NR_API NRResult NRMatrix_RotateZ(NRMatrix* m, float angle)
{
    return changeMatrix(m, [&](Matrix& value) { value.rotateZ(angle); });
}

NR_API NRResult NRMatrix_RotateZD(NRMatrix* m, double angle)
{
    return NRMatrix_RotateZ(m, static_cast<float>(angle));
}

NR_API NRResult NRMatrix_Rotate(NRMatrix* m, float x, float y, float z, int order)
{
    return rotateEuler(m, Vector3(x, y, z), order);
}

NR_API NRResult NRMatrix_RotateD(NRMatrix* m, double x, double y, double z, int order)
{
    // Goes straight to the shared helper after narrowing, so the result equals that of
    // NRMatrix_Rotate with the same floats.
    return rotateEuler(
        m, Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)), order);
}

NR_API NRResult NRMatrix_RotateVec3(NRMatrix* m, const NRVector3* angles, int order)
{
    if (!angles) return NR_ERROR_ARGUMENT;
    return rotateEuler(m, in(angles), order);
}

NR_API NRResult NRMatrix_RotateAxis(NRMatrix* m, const NRVector3* axis, float angle)
{
    if (!axis) return NR_ERROR_ARGUMENT;
    // The axis is converted once, outside the lambda, and is not normalised here.
    Vector3 value = in(axis);
    return changeMatrix(m, [&](Matrix& matrix) { matrix.rotateAxis(value, angle); });
}

NR_API NRResult NRMatrix_RotateAxisD(NRMatrix* m, const NRVector3* axis, double angle)
{
    return NRMatrix_RotateAxis(m, axis, static_cast<float>(angle));
}

NR_API NRResult NRMatrix_RotateQuaternion(NRMatrix* m, const NRQuaternion* q)
{
    if (!q) return NR_ERROR_ARGUMENT;
    // Copied before the matrix is changed, so the lambda holds a core value and not the host's
    // pointer.
    Quaternion value = in(q);
    return changeMatrix(m, [&](Matrix& matrix) { matrix.rotateQuaternion(value); });
}

NR_API NRResult NRMatrix_Scale(NRMatrix* m, float s) { return scale(m, s, s, s); }

NR_API NRResult NRMatrix_ScaleD(NRMatrix* m, double s)
{
    // Narrowed once and used three times, which keeps the factors equal on all axes.
    float f = static_cast<float>(s);
    return scale(m, f, f, f);
}

NR_API NRResult NRMatrix_ScaleXYZ(NRMatrix* m, float x, float y, float z) { return scale(m, x, y, z); }

NR_API NRResult NRMatrix_ScaleXYZD(NRMatrix* m, double x, double y, double z)
{
    return scale(m, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

NR_API NRResult NRMatrix_ScaleVec3(NRMatrix* m, const NRVector3* s)
{
    if (!s) return NR_ERROR_ARGUMENT;
    return scale(m, s->X, s->Y, s->Z);
}

NR_API NRResult NRMatrix_Multiply(const NRMatrix* a, const NRMatrix* b, NRMatrix* result)
{
    if (anyNull(a, b, result)) return NR_ERROR_ARGUMENT;
    // A matrix product depends on the order of its operands, so a and b cannot be swapped. Either
    // may also be the result, because both are copied before the write.
    out(result, Matrix::multiply(in(a), in(b)));
    return NR_OK;
}

NR_API NRResult NRMatrix_Inverse(const NRMatrix* m, NRMatrix* result)
{
    if (anyNull(m, result)) return NR_ERROR_ARGUMENT;
    // NR_OK says only that both pointers were given. What comes out for a matrix without an
    // inverse is decided by Matrix::inverse.
    out(result, Matrix::inverse(in(m)));
    return NR_OK;
}

NR_API NRResult NRMatrix_Transpose(const NRMatrix* m, NRMatrix* result)
{
    if (anyNull(m, result)) return NR_ERROR_ARGUMENT;
    out(result, Matrix::transpose(in(m)));
    return NR_OK;
}

NR_API NRResult NRMatrix_ViewTransformLH(
    const NRVector3* eye, const NRVector3* lookAt, const NRVector3* up, NRMatrix* result)
{
    if (anyNull(eye, lookAt, up, result)) return NR_ERROR_ARGUMENT;
    // Differs from the RH form only in the core function called. A host has to keep the same
    // handedness for view and projection.
    out(result, Matrix::viewTransformLH(in(eye), in(lookAt), in(up)));
    return NR_OK;
}

NR_API NRResult NRMatrix_ViewTransformRH(
    const NRVector3* eye, const NRVector3* lookAt, const NRVector3* up, NRMatrix* result)
{
    if (anyNull(eye, lookAt, up, result)) return NR_ERROR_ARGUMENT;
    out(result, Matrix::viewTransformRH(in(eye), in(lookAt), in(up)));
    return NR_OK;
}

NR_API NRResult NRMatrix_PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ, NRMatrix* result)
{
    // The result is the only pointer, so its being null is the only error reported. The angle,
    // aspect and depth values go to the core unchecked.
    if (!result) return NR_ERROR_ARGUMENT;
    out(result, Matrix::perspectiveFovLH(fovY, aspect, nearZ, farZ));
    return NR_OK;
}

NR_API NRResult NRMatrix_PerspectiveFovRH(float fovY, float aspect, float nearZ, float farZ, NRMatrix* result)
{
    if (!result) return NR_ERROR_ARGUMENT;
    out(result, Matrix::perspectiveFovRH(fovY, aspect, nearZ, farZ));
    return NR_OK;
}

NR_API NRResult NRMatrix_OrthoLH(float width, float height, float nearZ, float farZ, NRMatrix* result)
{
    if (!result) return NR_ERROR_ARGUMENT;
    out(result, Matrix::orthoLH(width, height, nearZ, farZ));
    return NR_OK;
}

NR_API NRResult NRMatrix_OrthoRH(float width, float height, float nearZ, float farZ, NRMatrix* result)
{
    if (!result) return NR_ERROR_ARGUMENT;
    out(result, Matrix::orthoRH(width, height, nearZ, farZ));
    return NR_OK;
}

NR_API NRResult NRMatrix_GetRight(const NRMatrix* m, NRVector3* result)
{
    if (anyNull(m, result)) return NR_ERROR_ARGUMENT;
    // The matrix is copied as a whole to read one vector. GetUp, GetFront and GetPosition work the
    // same way.
    out(result, in(m).getRight());
    return NR_OK;
}

NR_API NRResult NRMatrix_GetUp(const NRMatrix* m, NRVector3* result)
{
    if (anyNull(m, result)) return NR_ERROR_ARGUMENT;
    out(result, in(m).getUp());
    return NR_OK;
}

NR_API NRResult NRMatrix_GetFront(const NRMatrix* m, NRVector3* result)
{
    if (anyNull(m, result)) return NR_ERROR_ARGUMENT;
    out(result, in(m).getFront());
    return NR_OK;
}

NR_API NRResult NRMatrix_GetPosition(const NRMatrix* m, NRVector3* result)
{
    if (anyNull(m, result)) return NR_ERROR_ARGUMENT;
    out(result, in(m).getPosition());
    return NR_OK;
}

NR_API NRResult NRMatrix_GetEulerAngles(const NRMatrix* m, NRVector3* result)
{
    if (anyNull(m, result)) return NR_ERROR_ARGUMENT;
    // The order is fixed to ZXY. Feeding these angles back through NRMatrix_RotateVec3 needs the
    // integer of that same order, as another order gives a different rotation.
    out(result, in(m).toEulerAngles(RotationOrder::ZXY));
    return NR_OK;
}

NR_API NRResult NRMatrix_Decompose(
    const NRMatrix* m, NRVector3* scaleOut, NRQuaternion* rotation, NRVector3* translation)
{
    // The rotation is left out of this test because it is optional. Scale and translation are
    // required.
    if (anyNull(m, scaleOut, translation)) return NR_ERROR_ARGUMENT;
    Vector3 scaling;
    Quaternion turn;
    Vector3 moved;
    // Works on a copy of the matrix and on local results. Without a rotation record the core gets
    // null in its place, and the local quaternion is not used.
    in(m).decompose(scaling, rotation ? &turn : nullptr, moved);
    out(scaleOut, scaling);
    if (rotation) {
        out(rotation, turn);
    }
    out(translation, moved);
    return NR_OK;
}

// ---- Quaternion ------------------------------------------------------------

NR_API NRResult NRQuaternion_Identity(NRQuaternion* result)
{
    if (!result) return NR_ERROR_ARGUMENT;
    // As with the matrix, the default-constructed quaternion serves as the identity.
    out(result, Quaternion());
    return NR_OK;
}

NR_API NRResult NRQuaternion_Conjugate(const NRQuaternion* q, NRQuaternion* result)
{
    if (anyNull(q, result)) return NR_ERROR_ARGUMENT;
    // The conjugate undoes a rotation only when the quaternion has unit length. Others need
    // NRQuaternion_Normalize first.
    out(result, Quaternion::conjugate(in(q)));
    return NR_OK;
}

NR_API NRResult NRQuaternion_Multiply(const NRQuaternion* q1, const NRQuaternion* q2, NRQuaternion* result)
{
    if (anyNull(q1, q2, result)) return NR_ERROR_ARGUMENT;
    // Quaternion products also depend on the order of their operands, so q1 and q2 are passed on
    // exactly as given.
    out(result, Quaternion::multiply(in(q1), in(q2)));
    return NR_OK;
}

NR_API NRResult NRQuaternion_Normalize(const NRQuaternion* q, NRQuaternion* result)
{
    if (anyNull(q, result)) return NR_ERROR_ARGUMENT;
    out(result, Quaternion::normalize(in(q)));
    return NR_OK;
}

NR_API NRResult NRQuaternion_RotationAxis(const NRVector3* axis, float angle, NRQuaternion* result)
{
    if (anyNull(axis, result)) return NR_ERROR_ARGUMENT;
    // The axis goes to the core as passed, with no unit-length step at this level.
    out(result, Quaternion::rotationAxis(in(axis), angle));
    return NR_OK;
}

NR_API NRResult NRQuaternion_RotationAxisD(const NRVector3* axis, double angle, NRQuaternion* result)
{
    return NRQuaternion_RotationAxis(axis, static_cast<float>(angle), result);
}

NR_API NRResult NRQuaternion_RotationMatrix(const NRMatrix* m, NRQuaternion* result)
{
    if (anyNull(m, result)) return NR_ERROR_ARGUMENT;
    // Goes from a matrix to a quaternion, the reverse of NRMatrix_RotateQuaternion. Scale is not
    // taken out here, so NRMatrix_Decompose is the choice for a matrix that has some.
    out(result, Quaternion::rotationMatrix(in(m)));
    return NR_OK;
}

NR_API NRResult NRQuaternion_RotationYawPitchRoll(float yaw, float pitch, float roll, NRQuaternion* result)
{
    if (!result) return NR_ERROR_ARGUMENT;
    // The angles come in the order yaw, pitch, roll, not as the x, y, z of NRMatrix_Rotate.
    out(result, Quaternion::rotationYawPitchRoll(yaw, pitch, roll));
    return NR_OK;
}

NR_API NRResult NRQuaternion_RotationYawPitchRollD(
    double yaw, double pitch, double roll, NRQuaternion* result)
{
    return NRQuaternion_RotationYawPitchRoll(
        static_cast<float>(yaw), static_cast<float>(pitch), static_cast<float>(roll), result);
}

NR_API NRResult NRQuaternion_Slerp(
    const NRQuaternion* q1, const NRQuaternion* q2, float t, NRQuaternion* result)
{
    if (anyNull(q1, q2, result)) return NR_ERROR_ARGUMENT;
    // The factor is not clamped here, and neither input is normalised before the call.
    out(result, Quaternion::slerp(in(q1), in(q2), t));
    return NR_OK;
}

NR_API NRResult NRQuaternion_SlerpD(
    const NRQuaternion* q1, const NRQuaternion* q2, double t, NRQuaternion* result)
{
    // Only t is narrowed, since the quaternions hold floats already. The null tests are those of
    // the float form.
    return NRQuaternion_Slerp(q1, q2, static_cast<float>(t), result);
}
