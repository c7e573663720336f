"""The UTF-8 conversion of the bindings, once the library is initialised, in
the library's own text width; Python's codecs are the independent peer."""
import ctypes
import unittest

import nerova
from nerova import NR_OK

lib, flavour = None, None


def convert(data, length):
    """The bytes the library returns for `data` (a ctypes buffer), or None."""
    result = lib.NRInternal_ConvertToUTF8String(data, length)
    return None if result is None else ctypes.string_at(result)


def units(s):
    """The length of a text in the library's units."""
    return len(s.encode("utf-16-le")) // 2 if flavour == "u" else len(s.encode("utf-8"))


class Conversion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        assert lib.NRApplication_InitializeAudio() == NR_OK

    @classmethod
    def tearDownClass(cls):
        lib.NRApplication_Terminate()

    def test_texts_against_pythons_encoder(self):
        for s in ["", "abc", "日本", "Grüße, ça va?", "♪ \U0001F3B5 music", "line\nfeed\ttab", "x" * 5000]:
            data = nerova.text(s, flavour)
            self.assertEqual(convert(data, -1), s.encode("utf-8"), s[:20])
            self.assertEqual(convert(data, units(s)), s.encode("utf-8"), s[:20])

    def test_the_documented_example_and_the_prefix_length(self):
        data = nerova.text("日本語", flavour)
        self.assertEqual(convert(nerova.text("日本", flavour), -1), b"\xe6\x97\xa5\xe6\x9c\xac")
        self.assertEqual(convert(data, units("日本")), "日本".encode("utf-8"))
        self.assertEqual(convert(data, 0), b"")

    def test_a_shorter_text_after_a_longer_one_is_terminated_after_its_own_bytes(self):
        self.assertEqual(convert(nerova.text("a much longer text", flavour), -1), b"a much longer text")
        self.assertEqual(convert(nerova.text("ab", flavour), -1), b"ab")

    def test_texts_that_cannot_be_converted_answer_null(self):
        self.assertIsNone(convert(None, -1))
        self.assertIsNone(convert(None, 3))
        if flavour == "u":
            bad = (ctypes.c_uint16 * 3)(0x0041, 0xDC00, 0)  # a low surrogate alone
        else:
            bad = ctypes.create_string_buffer(b"A\xff\xfeB")  # not UTF-8
        self.assertIsNone(convert(bad, -1))
        # The converter is not left in a broken state.
        self.assertEqual(convert(nerova.text("ok", flavour), -1), b"ok")


class AfterTerminate(unittest.TestCase):
    def test_no_converter_no_text(self):
        self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)
        lib.NRApplication_Terminate()
        self.assertIsNone(convert(nerova.text("abc", flavour), -1))


if __name__ == "__main__":
    lib, flavour = nerova.load()
    unittest.main()
