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


if __name__ == "__main__":
    lib, flavour = nerova.load()
    unittest.main()
