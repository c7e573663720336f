"""The exports that work in every state: version, errors, handle checks before
initialisation, variants and the binding string functions."""
import ctypes
import unittest

import nerova
from nerova import Variant

lib, flavour = None, None
NR_OK, NR_ERROR_ARGUMENT, NR_ERROR_OUT_OF_RANGE = 0, -3, -7


def text(s):
    return nerova.text(s, flavour)


def read_text(pointer):
    return nerova.read_text(pointer, flavour)


class Version(unittest.TestCase):
    def test_numbers_text_and_comparison(self):
        values = [ctypes.c_int(-1) for _ in range(3)]
        lib.NRVersion_GetMajor(ctypes.byref(values[0]))
        lib.NRVersion_GetMinor(ctypes.byref(values[1]))
        lib.NRVersion_GetRevision(ctypes.byref(values[2]))
        self.assertEqual([v.value for v in values], [0, 1, 0])
        lib.NRVersion_GetMajor(None)  # a null pointer is skipped
        s = ctypes.c_void_p()
        lib.NRVersion_GetString(ctypes.byref(s))
        self.assertEqual(read_text(s), "0.1.0")
        for version, expected in [((0, 1, 0), 1), ((0, 1, 1), 0), ((0, 0, 99), 1), ((1, 0, 0), 0),
                                  ((0, 2, 0), 0), ((-1, 5, 5), 1)]:
            out = ctypes.c_int(7)
            lib.NRVersion_IsAtLeast(*version, ctypes.byref(out))
            self.assertEqual(out.value, expected, version)


class HandlesBeforeInitialisation(unittest.TestCase):
    def test_own_checks_leave_the_last_error_alone_and_range_errors_set_it(self):
        self.assertEqual(lib.NRError_GetLastErrorCode(), NR_OK)
        message = ctypes.c_void_p(1)
        lib.NRError_GetLastErrorMessage(ctypes.byref(message))
        self.assertIsNone(message.value)

        self.assertEqual(lib.NRObject_AddRef(0), NR_ERROR_ARGUMENT)
        self.assertEqual(lib.NRObject_GetRefCount(1, None), NR_ERROR_ARGUMENT)
        self.assertEqual(lib.NRError_GetLastErrorCode(), NR_OK)
        # Releasing before initialisation does nothing.
        self.assertEqual(lib.NRObject_Release(5), NR_OK)

        # The registry is empty: any handle is outside it.
        count = ctypes.c_int()
        self.assertEqual(lib.NRObject_GetRefCount(1, ctypes.byref(count)), NR_ERROR_OUT_OF_RANGE)
        self.assertEqual(lib.NRError_GetLastErrorCode(), NR_ERROR_OUT_OF_RANGE)
        lib.NRError_GetLastErrorMessage(ctypes.byref(message))
        self.assertTrue(read_text(message).startswith("値が有効な範囲にありません。\n"))

        # A later own check does not reset it.
        self.assertEqual(lib.NRObject_AddRef(0), NR_ERROR_ARGUMENT)
        self.assertEqual(lib.NRError_GetLastErrorCode(), NR_ERROR_OUT_OF_RANGE)

        # The direct-value exports answer null, whatever the handle.
        for handle in [0, 1, -1, 100000]:
            self.assertIsNone(lib.NRObject_GetUserData(handle))
            self.assertIsNone(lib.NRObject_GetInternalObject(handle))
            self.assertIsNone(lib.NRObject_GetBindingTypeData(handle))
            lib.NRObject_SetUserData(handle, ctypes.c_void_p(1234))


class Variants(unittest.TestCase):
    def test_init_clear_and_null_object(self):
        self.assertEqual(ctypes.sizeof(Variant), 20)
        clear = getattr(lib, "_Z15NRVariant_ClearP12tagNRVariant")
        init = getattr(lib, "_Z14NRVariant_InitP12tagNRVarianti")
        set_object = getattr(lib, "_Z19NRVariant_SetObjectP12tagNRVarianti")
        v = Variant(9, 9, 12345, 9)
        self.assertEqual(init(ctypes.byref(v), 19), NR_ERROR_ARGUMENT)
        self.assertEqual(v.type, 9)
        self.assertEqual(init(None, 20), NR_ERROR_ARGUMENT)
        self.assertEqual(init(ctypes.byref(v), 20), NR_OK)
        self.assertEqual(bytes(v), bytes(20))
        self.assertEqual(set_object(ctypes.byref(v), 0), NR_OK)
        self.assertEqual((v.type, v.object), (6, None))
        self.assertEqual(clear(ctypes.byref(v)), NR_OK)
        self.assertEqual(v.type, 6)
        self.assertEqual(clear(None), NR_ERROR_ARGUMENT)
        self.assertEqual(set_object(None, 0), NR_ERROR_ARGUMENT)


class BindingStrings(unittest.TestCase):
    def test_length_and_copy_write_no_terminator(self):
        for prefix in ["NRCSInternal", "NRHSPInternal"]:
            length = getattr(lib, prefix + "_GetIntPtrStringLength")
            copy = getattr(lib, prefix + "_GetIntPtrString")
            n = ctypes.c_int(-1)
            length(None, ctypes.byref(n))
            self.assertEqual(n.value, 0)
            length(text("abc"), ctypes.byref(n))
            self.assertEqual(n.value, 3)
            length(text("abc"), None)
            width = 2 if flavour == "u" else 1
            buffer = (ctypes.c_ubyte * 8)(*([0xEE] * 8))
            copy(text("abc"), buffer)
            self.assertEqual(bytes(buffer[:3 * width]), "abc".encode("utf-16-le" if width == 2 else "ascii"))
            self.assertEqual(buffer[3 * width], 0xEE)
            copy(None, buffer)
            copy(text("x"), None)

    def test_utf8_conversion_needs_an_initialised_library(self):
        self.assertIsNone(lib.NRInternal_ConvertToUTF8String(text("abc"), -1))


if __name__ == "__main__":
    lib, flavour = nerova.load()
    unittest.main()
