"""The math exports against an independent computation (numpy, double
precision), including the null-pointer and aliasing rules."""
import ctypes
import math
import random
import unittest

import numpy as np

import nerova
from nerova import Matrix, Quaternion, Vector2, Vector3, Vector4

lib, flavour = None, None
F = ctypes.c_float
D = ctypes.c_double
P = ctypes.byref
NR_OK, NR_ERROR_ARGUMENT = 0, -3


def mat(rows):
    return Matrix.of(rows)


def np_of(m):
    return np.array(m.rows(), dtype=np.float64)


def rot_x(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[1, 0, 0, 0], [0, c, s, 0], [0, -s, c, 0], [0, 0, 0, 1]])


def rot_y(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, 0, -s, 0], [0, 1, 0, 0], [s, 0, c, 0], [0, 0, 0, 1]])


def rot_z(a):
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, s, 0, 0], [-s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])


def translation(x, y, z):
    m = np.identity(4)
    m[3, :3] = [x, y, z]
    return m


def random_matrix(rng):
    return [[rng.uniform(-2, 2) for _ in range(4)] for _ in range(4)]


class MathExports(unittest.TestCase):
    def setUp(self):
        self.rng = random.Random(1234)

    def assertClose(self, got, want, tol=1e-4):
        np.testing.assert_allclose(np.array(got, dtype=np.float64), np.array(want, dtype=np.float64),
                                   atol=tol, rtol=tol)

    def test_vector_queries(self):
        for _ in range(20):
            a = [self.rng.uniform(-5, 5) for _ in range(3)]
            b = [self.rng.uniform(-5, 5) for _ in range(3)]
            va, vb = Vector3(*a), Vector3(*b)
            f, d, out = F(), D(), Vector3()
            self.assertEqual(lib.NRVector3_GetLength(P(va), P(f)), NR_OK)
            self.assertClose(f.value, np.linalg.norm(a))
            self.assertEqual(lib.NRVector3_GetSquareLengthD(P(va), P(d)), NR_OK)
            self.assertClose(d.value, np.dot(a, a))
            self.assertEqual(lib.NRVector3_DotD(P(va), P(vb), P(d)), NR_OK)
            self.assertClose(d.value, np.dot(a, b))
            self.assertEqual(lib.NRVector3_Cross(P(va), P(vb), P(out)), NR_OK)
            self.assertClose([out.x, out.y, out.z], np.cross(a, b))
            self.assertEqual(lib.NRVector3_Normalize(P(va), P(out)), NR_OK)
            self.assertClose([out.x, out.y, out.z], np.array(a) / np.linalg.norm(a))
            v2 = Vector2(a[0], a[1])
            self.assertEqual(lib.NRVector2_GetLengthD(P(v2), P(d)), NR_OK)
            self.assertClose(d.value, math.hypot(a[0], a[1]))

    def test_lerp_reflect_and_transform(self):
        lib.NRVector3_LerpD.argtypes = [ctypes.c_void_p, ctypes.c_void_p, D, ctypes.c_void_p]
        a, b, out = Vector3(1, 2, 3), Vector3(5, -2, 7), Vector3()
        self.assertEqual(lib.NRVector3_LerpD(P(a), P(b), 0.25, P(out)), NR_OK)
        self.assertClose([out.x, out.y, out.z], [2, 1, 4])
        n = Vector3(0, 1, 0)
        self.assertEqual(lib.NRVector3_Reflect(P(Vector3(1, -1, 0)), P(n), P(out)), NR_OK)
        self.assertClose([out.x, out.y, out.z], [1, 1, 0])
        rows = random_matrix(self.rng)
        m = mat(rows)
        v = [0.5, -1.5, 2.0]
        out4 = Vector4()
        self.assertEqual(lib.NRVector3_Transform(P(Vector3(*v)), P(m), P(out4)), NR_OK)
        want = np.array(v + [1.0]) @ np_of(m)
        self.assertClose([out4.x, out4.y, out4.z, out4.w], want, 1e-3)
        self.assertEqual(lib.NRVector3_TransformCoord(P(Vector3(*v)), P(m), P(out)), NR_OK)
        self.assertClose([out.x, out.y, out.z], want[:3] / want[3], 1e-3)

    def test_matrix_products_inverse_and_transpose(self):
        for _ in range(20):
            a, b = mat(random_matrix(self.rng)), mat(random_matrix(self.rng))
            out = Matrix()
            self.assertEqual(lib.NRMatrix_Multiply(P(a), P(b), P(out)), NR_OK)
            self.assertClose(np_of(out), np_of(a) @ np_of(b), 1e-3)
            self.assertEqual(lib.NRMatrix_Transpose(P(a), P(out)), NR_OK)
            self.assertClose(np_of(out), np_of(a).T)
            if abs(np.linalg.det(np_of(a))) > 0.1:
                self.assertEqual(lib.NRMatrix_Inverse(P(a), P(out)), NR_OK)
                self.assertClose(np_of(out), np.linalg.inv(np_of(a)), 5e-3)
        # An output that is also an input.
        a, b = mat(random_matrix(self.rng)), mat(random_matrix(self.rng))
        want = np_of(a) @ np_of(b)
        self.assertEqual(lib.NRMatrix_Multiply(P(a), P(b), P(a)), NR_OK)
        self.assertClose(np_of(a), want, 1e-3)

    def test_in_place_transforms_post_multiply(self):
        for name, want in [("NRMatrix_RotateX", rot_x), ("NRMatrix_RotateY", rot_y),
                           ("NRMatrix_RotateZ", rot_z)]:
            getattr(lib, name).argtypes = [ctypes.c_void_p, F]
            base = random_matrix(self.rng)
            m = mat(base)
            self.assertEqual(getattr(lib, name)(P(m), 0.7), NR_OK)
            self.assertClose(np_of(m), np.array(base) @ want(0.7), 1e-3)
        lib.NRMatrix_Scale.argtypes = [ctypes.c_void_p, F]
        m = mat(np.identity(4).tolist())
        lib.NRMatrix_Translate.argtypes = [ctypes.c_void_p, F, F, F]
        self.assertEqual(lib.NRMatrix_Translate(P(m), 1, 2, 3), NR_OK)
        by_vector = mat(np.identity(4).tolist())
        self.assertEqual(lib.NRMatrix_TranslateVec3(P(by_vector), P(Vector3(1, 2, 3))), NR_OK)
        self.assertClose(np_of(by_vector), np_of(m))
        self.assertEqual(lib.NRMatrix_Scale(P(m), 2.0), NR_OK)
        # Post-multiplication scales the translation row too.
        self.assertClose(np_of(m), translation(1, 2, 3) @ np.diag([2, 2, 2, 1]))

    def test_euler_round_trip_and_decompose(self):
        lib.NRMatrix_Rotate.argtypes = [ctypes.c_void_p, F, F, F, ctypes.c_int]
        m = Matrix()
        lib.NRMatrix_Identity(P(m))
        self.assertEqual(lib.NRMatrix_Rotate(P(m), 0.2, 0.3, 0.4, 2), NR_OK)
        angles = Vector3()
        self.assertEqual(lib.NRMatrix_GetEulerAngles(P(m), P(angles)), NR_OK)
        self.assertClose([angles.x, angles.y, angles.z], [0.2, 0.3, 0.4])
        # Order ZXY: rotate about Z, then X, then Y (row vectors).
        self.assertClose(np_of(m), rot_z(0.4) @ rot_x(0.2) @ rot_y(0.3), 1e-4)

        lib.NRMatrix_Translate(P(m), F(4), F(5), F(6))
        scale, trans, q = Vector3(), Vector3(), Quaternion()
        self.assertEqual(lib.NRMatrix_Decompose(P(m), P(scale), None, P(trans)), NR_OK)
        self.assertClose([scale.x, scale.y, scale.z], [1, 1, 1])
        self.assertClose([trans.x, trans.y, trans.z], [4, 5, 6])
        self.assertEqual(lib.NRMatrix_Decompose(P(m), P(scale), P(q), P(trans)), NR_OK)
        back = Matrix()
        lib.NRMatrix_Identity(P(back))
        lib.NRMatrix_RotateQuaternion(P(back), P(q))
        self.assertClose(np_of(back)[:3, :3], np_of(m)[:3, :3], 1e-4)

    def test_quaternions(self):
        lib.NRQuaternion_RotationAxis.argtypes = [ctypes.c_void_p, F, ctypes.c_void_p]
        q = Quaternion()
        self.assertEqual(lib.NRQuaternion_RotationAxis(P(Vector3(0, 0, 1)), 1.0, P(q)), NR_OK)
        self.assertClose([q.x, q.y, q.z, q.w], [0, 0, math.sin(0.5), math.cos(0.5)])
        lib.NRQuaternion_Slerp.argtypes = [ctypes.c_void_p, ctypes.c_void_p, F, ctypes.c_void_p]
        lib.NRQuaternion_SlerpD.argtypes = [ctypes.c_void_p, ctypes.c_void_p, D, ctypes.c_void_p]
        ident, half, halfD = Quaternion(0, 0, 0, 1), Quaternion(), Quaternion()
        self.assertEqual(lib.NRQuaternion_Slerp(P(ident), P(q), 0.5, P(half)), NR_OK)
        self.assertEqual(lib.NRQuaternion_SlerpD(P(ident), P(q), 0.5, P(halfD)), NR_OK)
        self.assertClose([half.x, half.y, half.z, half.w], [0, 0, math.sin(0.25), math.cos(0.25)])
        self.assertEqual(bytes(half), bytes(halfD))
        c = Quaternion()
        self.assertEqual(lib.NRQuaternion_Conjugate(P(q), P(c)), NR_OK)
        self.assertClose([c.x, c.y, c.z, c.w], [-q.x, -q.y, -q.z, q.w])
        prod = Quaternion()
        self.assertEqual(lib.NRQuaternion_Multiply(P(q), P(c), P(prod)), NR_OK)
        self.assertClose([prod.x, prod.y, prod.z, prod.w], [0, 0, 0, 1])

    def test_projections_against_the_textbook_forms(self):
        lib.NRMatrix_PerspectiveFovLH.argtypes = [F, F, F, F, ctypes.c_void_p]
        m = Matrix()
        fov, aspect, zn, zf = 1.0, 16 / 9, 0.5, 100.0
        self.assertEqual(lib.NRMatrix_PerspectiveFovLH(fov, aspect, zn, zf, P(m)), NR_OK)
        ys = 1 / math.tan(fov / 2)
        want = np.array([[ys / aspect, 0, 0, 0], [0, ys, 0, 0], [0, 0, zf / (zf - zn), 1],
                         [0, 0, -zn * zf / (zf - zn), 0]])
        self.assertClose(np_of(m), want, 1e-4)

        eye, at, up = Vector3(0, 0, -5), Vector3(0, 0, 0), Vector3(0, 1, 0)
        self.assertEqual(lib.NRMatrix_ViewTransformLH(P(eye), P(at), P(up), P(m)), NR_OK)
        point = np.array([0, 0, 0, 1.0]) @ np_of(m)
        self.assertClose(point[:3], [0, 0, 5])

    def test_degenerate_inputs_keep_their_documented_results(self):
        out2 = Vector2(7, 7)
        self.assertEqual(lib.NRVector2_Normalize(P(Vector2(0, 0)), P(out2)), NR_OK)
        self.assertEqual((out2.x, out2.y), (0.0, 0.0))
        out3 = Vector3()
        self.assertEqual(lib.NRVector3_Normalize(P(Vector3(0, 0, 0)), P(out3)), NR_OK)
        self.assertTrue(math.isnan(out3.x))
        singular, inv = Matrix(), Matrix()
        self.assertEqual(lib.NRMatrix_Inverse(P(singular), P(inv)), NR_OK)
        self.assertClose(np_of(inv), np.identity(4))

    def test_null_pointers_are_refused_and_nothing_is_written(self):
        out = Vector3(9, 9, 9)
        self.assertEqual(lib.NRVector3_Cross(None, P(Vector3(1, 0, 0)), P(out)), NR_ERROR_ARGUMENT)
        self.assertEqual(lib.NRVector3_Cross(P(Vector3(1, 0, 0)), None, P(out)), NR_ERROR_ARGUMENT)
        self.assertEqual((out.x, out.y, out.z), (9.0, 9.0, 9.0))
        for name in ["NRMatrix_Identity", "NRQuaternion_Identity", "NRVector2_NormalizeV",
                     "NRVector3_NormalizeV"]:
            self.assertEqual(getattr(lib, name)(None), NR_ERROR_ARGUMENT, name)
        self.assertEqual(lib.NRMatrix_Decompose(P(Matrix()), None, None, P(out)), NR_ERROR_ARGUMENT)
        self.assertEqual(lib.NRMatrix_TranslateVec3(P(Matrix()), None), NR_ERROR_ARGUMENT)


def axis_rotation(axis, angle):
    """Row-vector rotation about a unit axis (p' = p R), left-handed like the
    engine's rotateX/Y/Z."""
    x, y, z = np.array(axis) / np.linalg.norm(axis)
    c, s = math.cos(angle), math.sin(angle)
    t = 1 - c
    m = np.identity(4)
    m[:3, :3] = [[t * x * x + c, t * x * y + s * z, t * x * z - s * y],
                 [t * x * y - s * z, t * y * y + c, t * y * z + s * x],
                 [t * x * z + s * y, t * y * z - s * x, t * z * z + c]]
    return m


def declare(name, *args, restype=ctypes.c_int):
    function = getattr(lib, name)
    function.argtypes = list(args)
    function.restype = restype
    return function


V = ctypes.c_void_p


class MathExportsRest(unittest.TestCase):
    """The remaining exports: each D or Vec3 form against its float form, and
    the base forms against numpy."""

    def assertClose(self, got, want, tol=1e-4):
        np.testing.assert_allclose(np.array(got, dtype=np.float64), np.array(want, dtype=np.float64),
                                   atol=tol, rtol=tol)

    def setUp(self):
        self.rng = random.Random(99)

    def identity(self):
        m = Matrix()
        lib.NRMatrix_Identity(P(m))
        return m

    def test_setters_and_row_queries(self):
        v2, v3, v4, q = Vector2(), Vector3(), Vector4(), Quaternion()
        self.assertEqual(declare("NRVector2_Set", V, F, F)(P(v2), 1.5, -2), NR_OK)
        self.assertEqual((v2.x, v2.y), (1.5, -2.0))
        self.assertEqual(declare("NRVector3_Set", V, F, F, F)(P(v3), 1, 2, 3), NR_OK)
        self.assertEqual((v3.x, v3.y, v3.z), (1.0, 2.0, 3.0))
        self.assertEqual(declare("NRVector3_SetVZ", V, V, F)(P(v3), P(v2), 7), NR_OK)
        self.assertEqual((v3.x, v3.y, v3.z), (1.5, -2.0, 7.0))
        self.assertEqual(declare("NRVector4_Set", V, F, F, F, F)(P(v4), 1, 2, 3, 4), NR_OK)
        self.assertEqual(declare("NRQuaternion_Set", V, F, F, F, F)(P(q), 1, 2, 3, 4), NR_OK)
        self.assertEqual(bytes(v4), bytes(q))
        for name in ["NRVector2_Set", "NRVector3_Set", "NRVector4_Set", "NRQuaternion_Set"]:
            self.assertEqual(getattr(lib, name)(None, *([0.0] * (len(getattr(lib, name).argtypes) - 1))),
                             NR_ERROR_ARGUMENT, name)

        rows = random_matrix(self.rng)
        m = mat(rows)
        for name, row in [("NRMatrix_GetRight", 0), ("NRMatrix_GetUp", 1), ("NRMatrix_GetFront", 2),
                          ("NRMatrix_GetPosition", 3)]:
            out = Vector3()
            self.assertEqual(getattr(lib, name)(P(m), P(out)), NR_OK)
            self.assertClose([out.x, out.y, out.z], rows[row][:3], 1e-6)

    def test_vector_scalars_and_their_double_forms(self):
        for _ in range(10):
            a = [self.rng.uniform(-3, 3) for _ in range(3)]
            b = [self.rng.uniform(-3, 3) for _ in range(3)]
            va, vb, v2 = Vector3(*a), Vector3(*b), Vector2(a[0], a[1])
            f, d = F(), D()
            self.assertEqual(lib.NRVector2_GetLength(P(v2), P(f)), NR_OK)
            self.assertClose(f.value, math.hypot(a[0], a[1]))
            self.assertEqual(lib.NRVector2_GetSquareLength(P(v2), P(f)), NR_OK)
            self.assertClose(f.value, a[0] ** 2 + a[1] ** 2)
            self.assertEqual(lib.NRVector2_GetSquareLengthD(P(v2), P(d)), NR_OK)
            self.assertEqual(d.value, f.value)  # the float result, widened
            self.assertEqual(lib.NRVector3_GetSquareLength(P(va), P(f)), NR_OK)
            self.assertClose(f.value, np.dot(a, a))
            self.assertEqual(lib.NRVector3_GetLengthD(P(va), P(d)), NR_OK)
            self.assertClose(d.value, np.linalg.norm(a))
            self.assertEqual(lib.NRVector3_Dot(P(va), P(vb), P(f)), NR_OK)
            self.assertClose(f.value, np.dot(a, b))

    def test_interpolation_and_slide(self):
        lerp = declare("NRVector3_Lerp", V, V, F, V)
        cr = declare("NRVector3_CatmullRom", V, V, V, V, F, V)
        crd = declare("NRVector3_CatmullRomD", V, V, V, V, D, V)
        points = [np.array([self.rng.uniform(-2, 2) for _ in range(3)]) for _ in range(4)]
        vs = [Vector3(*p) for p in points]
        out, outd = Vector3(), Vector3()
        t = 0.3
        self.assertEqual(lerp(P(vs[0]), P(vs[1]), t, P(out)), NR_OK)
        self.assertClose([out.x, out.y, out.z], points[0] + (points[1] - points[0]) * t)
        p1, p2, p3, p4 = points
        want = 0.5 * (2 * p2 + (-p1 + p3) * t + (2 * p1 - 5 * p2 + 4 * p3 - p4) * t ** 2
                      + (-p1 + 3 * p2 - 3 * p3 + p4) * t ** 3)
        self.assertEqual(cr(*[P(v) for v in vs], t, P(out)), NR_OK)
        self.assertClose([out.x, out.y, out.z], want)
        self.assertEqual(crd(*[P(v) for v in vs], 0.5, P(outd)), NR_OK)
        self.assertEqual(cr(*[P(v) for v in vs], 0.5, P(out)), NR_OK)
        self.assertEqual(bytes(out), bytes(outd))

        n = np.array([0.0, 1.0, 0.0])
        v = np.array([2.0, -3.0, 1.0])
        self.assertEqual(lib.NRVector3_Slide(P(Vector3(*v)), P(Vector3(*n)), P(out)), NR_OK)
        self.assertClose([out.x, out.y, out.z], v - n * np.dot(v, n))

    def test_double_and_vector_forms_match_the_float_forms(self):
        declare("NRMatrix_TranslateD", V, D, D, D)
        declare("NRMatrix_RotateD", V, D, D, D, ctypes.c_int)
        declare("NRMatrix_RotateAxisD", V, V, D)
        declare("NRMatrix_ScaleD", V, D)
        declare("NRMatrix_ScaleXYZ", V, F, F, F)
        declare("NRMatrix_ScaleXYZD", V, D, D, D)
        declare("NRMatrix_Rotate", V, F, F, F, ctypes.c_int)
        declare("NRMatrix_RotateAxis", V, V, F)
        declare("NRMatrix_Scale", V, F)
        declare("NRMatrix_Translate", V, F, F, F)
        axis = Vector3(1, 2, 2)
        cases = [
            (lambda m: lib.NRMatrix_TranslateD(P(m), 1, 2, 3), lambda m: lib.NRMatrix_Translate(P(m), 1, 2, 3)),
            (lambda m: lib.NRMatrix_RotateXD(P(m), D(0.25)), lambda m: lib.NRMatrix_RotateX(P(m), F(0.25))),
            (lambda m: lib.NRMatrix_RotateYD(P(m), D(0.25)), lambda m: lib.NRMatrix_RotateY(P(m), F(0.25))),
            (lambda m: lib.NRMatrix_RotateZD(P(m), D(0.25)), lambda m: lib.NRMatrix_RotateZ(P(m), F(0.25))),
            (lambda m: lib.NRMatrix_RotateD(P(m), 0.1, 0.2, 0.3, 1), lambda m: lib.NRMatrix_Rotate(P(m), 0.1, 0.2, 0.3, 1)),
            (lambda m: lib.NRMatrix_RotateVec3(P(m), P(Vector3(0.1, 0.2, 0.3)), 0),
             lambda m: lib.NRMatrix_Rotate(P(m), 0.1, 0.2, 0.3, 0)),
            (lambda m: lib.NRMatrix_RotateAxisD(P(m), P(axis), 0.5), lambda m: lib.NRMatrix_RotateAxis(P(m), P(axis), 0.5)),
            (lambda m: lib.NRMatrix_ScaleD(P(m), 1.5), lambda m: lib.NRMatrix_Scale(P(m), 1.5)),
            (lambda m: lib.NRMatrix_ScaleXYZD(P(m), 1, 2, 3), lambda m: lib.NRMatrix_ScaleXYZ(P(m), 1, 2, 3)),
            (lambda m: lib.NRMatrix_ScaleVec3(P(m), P(Vector3(1, 2, 3))), lambda m: lib.NRMatrix_ScaleXYZ(P(m), 1, 2, 3)),
        ]
        base = random_matrix(self.rng)
        for i, (other, reference) in enumerate(cases):
            a, b = mat(base), mat(base)
            self.assertEqual(other(a), NR_OK, i)
            self.assertEqual(reference(b), NR_OK, i)
            self.assertEqual(bytes(a), bytes(b), i)

        # The base forms against numpy.
        m = mat(base)
        lib.NRMatrix_ScaleXYZ(P(m), 1, 2, 3)
        self.assertClose(np_of(m), np.array(base) @ np.diag([1, 2, 3, 1]), 1e-4)
        m = self.identity()
        lib.NRMatrix_RotateAxis(P(m), P(Vector3(0, 0, 1)), 0.8)
        self.assertClose(np_of(m), rot_z(0.8), 1e-5)
        m = self.identity()
        lib.NRMatrix_RotateAxis(P(m), P(axis), 0.5)
        self.assertClose(np_of(m), axis_rotation([1, 2, 2], 0.5), 1e-5)
        m = self.identity()
        lib.NRMatrix_Rotate(P(m), 0.1, 0.2, 0.3, 0)  # XYZ: about X, then Y, then Z
        self.assertClose(np_of(m), rot_x(0.1) @ rot_y(0.2) @ rot_z(0.3), 1e-5)
        m = self.identity()
        lib.NRMatrix_Rotate(P(m), 0.1, 0.2, 0.3, 1)  # YZX
        self.assertClose(np_of(m), rot_y(0.2) @ rot_z(0.3) @ rot_x(0.1), 1e-5)

    def test_right_handed_projections_and_view(self):
        persp = declare("NRMatrix_PerspectiveFovRH", F, F, F, F, V)
        ortho_lh = declare("NRMatrix_OrthoLH", F, F, F, F, V)
        ortho_rh = declare("NRMatrix_OrthoRH", F, F, F, F, V)
        m = Matrix()
        fov, aspect, zn, zf = 0.9, 1.5, 1.0, 50.0
        ys = 1 / math.tan(fov / 2)
        self.assertEqual(persp(fov, aspect, zn, zf, P(m)), NR_OK)
        self.assertClose(np_of(m), [[ys / aspect, 0, 0, 0], [0, ys, 0, 0], [0, 0, zf / (zn - zf), -1],
                                    [0, 0, zn * zf / (zn - zf), 0]], 1e-4)
        w, h = 8.0, 6.0
        self.assertEqual(ortho_lh(w, h, zn, zf, P(m)), NR_OK)
        self.assertClose(np_of(m), [[2 / w, 0, 0, 0], [0, 2 / h, 0, 0], [0, 0, 1 / (zf - zn), 0],
                                    [0, 0, -zn / (zf - zn), 1]], 1e-5)
        self.assertEqual(ortho_rh(w, h, zn, zf, P(m)), NR_OK)
        self.assertClose(np_of(m), [[2 / w, 0, 0, 0], [0, 2 / h, 0, 0], [0, 0, 1 / (zn - zf), 0],
                                    [0, 0, zn / (zn - zf), 1]], 1e-5)
        eye, at, up = Vector3(0, 0, 5), Vector3(0, 0, 0), Vector3(0, 1, 0)
        self.assertEqual(lib.NRMatrix_ViewTransformRH(P(eye), P(at), P(up), P(m)), NR_OK)
        self.assertClose((np.array([0, 0, 0, 1.0]) @ np_of(m))[:3], [0, 0, -5])
        self.assertClose((np.array([1, 0, 0, 1.0]) @ np_of(m))[:3], [1, 0, -5])

    def test_quaternion_constructions(self):
        declare("NRQuaternion_RotationAxisD", V, D, V)
        declare("NRQuaternion_RotationAxis", V, F, V)
        ypr = declare("NRQuaternion_RotationYawPitchRoll", F, F, F, V)
        yprd = declare("NRQuaternion_RotationYawPitchRollD", D, D, D, V)
        q, qd = Quaternion(), Quaternion()
        axis = Vector3(0, 1, 0)
        self.assertEqual(lib.NRQuaternion_RotationAxisD(P(axis), 0.5, P(qd)), NR_OK)
        self.assertEqual(lib.NRQuaternion_RotationAxis(P(axis), 0.5, P(q)), NR_OK)
        self.assertEqual(bytes(q), bytes(qd))

        yaw, pitch, roll = 0.3, -0.2, 0.7
        self.assertEqual(ypr(yaw, pitch, roll, P(q)), NR_OK)
        self.assertEqual(yprd(yaw, pitch, roll, P(qd)), NR_OK)
        self.assertEqual(bytes(q), bytes(qd))
        m = self.identity()
        lib.NRMatrix_RotateQuaternion(P(m), P(q))
        # Roll about Z, then pitch about X, then yaw about Y (row vectors).
        self.assertClose(np_of(m), rot_z(roll) @ rot_x(pitch) @ rot_y(yaw), 1e-5)

        back = Quaternion()
        self.assertEqual(lib.NRQuaternion_RotationMatrix(P(m), P(back)), NR_OK)
        sign = 1 if back.w * q.w >= 0 else -1
        self.assertClose([back.x * sign, back.y * sign, back.z * sign, back.w * sign], [q.x, q.y, q.z, q.w], 1e-5)

        raw = Quaternion(1, 2, 3, 4)
        self.assertEqual(lib.NRQuaternion_Normalize(P(raw), P(back)), NR_OK)
        self.assertClose([back.x, back.y, back.z, back.w], np.array([1, 2, 3, 4]) / math.sqrt(30))


if __name__ == "__main__":
    lib, flavour = nerova.load()
    unittest.main()
