"""Loads one of the Nerova deliverables through ctypes, the way a binding does.

The library path and its flavour come from the command line of each test
script: ``test_x.py <path-to-.so> <u|a>``.
"""
import ctypes
import sys


class Vector2(ctypes.Structure):
    _fields_ = [("x", ctypes.c_float), ("y", ctypes.c_float)]


class Vector3(ctypes.Structure):
    _fields_ = [("x", ctypes.c_float), ("y", ctypes.c_float), ("z", ctypes.c_float)]


class Vector4(ctypes.Structure):
    _fields_ = [(n, ctypes.c_float) for n in "xyzw"]


Quaternion = Vector4


class Matrix(ctypes.Structure):
    _fields_ = [("m", ctypes.c_float * 16)]

    def rows(self):
        return [list(self.m[r * 4:(r + 1) * 4]) for r in range(4)]

    @staticmethod
    def of(rows):
        m = Matrix()
        for r in range(4):
            for c in range(4):
                m.m[r * 4 + c] = rows[r][c]
        return m


def load():
    """Returns (library, flavour) from the command line, removing both from argv."""
    if len(sys.argv) < 3:
        sys.exit("usage: %s <library.so> <u|a> [unittest args]" % sys.argv[0])
    path, flavour = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    return ctypes.CDLL(path), flavour
