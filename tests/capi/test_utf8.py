"""The UTF-8 conversion of the bindings, once the library is initialised, in
the library's own text width; Python's codecs are the independent peer."""
import ctypes
import os
import struct
import unittest

import nerova
from nerova import NR_ERROR_FILE_NOT_FOUND, NR_OK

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

    def test_a_broken_text_fails_its_own_call_only(self):
        # Each row: calls made one after the other, every one of them broken
        # (a unit or byte sequence that is not a character, or a character cut
        # at the text's end). None may convert, nothing of one may join the
        # next, and a valid text afterwards converts as it would alone.
        if flavour == "u":
            rows = [
                [[0xD800, 0x41]],
                [[0x41, 0xD83D], [0xDE00, 0x42]],
                [[0xD83D], [0xDE00]],
                [[0x41, 0xDBFF, 0xDBFF, 0xDFFF]],
                [[0xDC00, 0x41]],
            ]
            broken = [(ctypes.c_uint16 * (len(r) + 1))(*r) for row in rows for r in row]
        else:
            rows = [
                [b"A\xe6\x97", b"\xa5B"],
                [b"A\xf0\x9f\x98", b"\x80B"],
                [b"\xed\xa0\x80"],  # an encoded surrogate
                [b"\xc0\xaf"],  # an overlong slash
                [b"\xff\xfe"],
            ]
            broken = [ctypes.create_string_buffer(r) for row in rows for r in row]
        for data in broken:
            self.assertIsNone(convert(data, -1), list(data))
            for s in ["B", "\U0001F600B", "日本"]:
                self.assertEqual(convert(nerova.text(s, flavour), -1), s.encode("utf-8"), list(data))

    def test_a_length_that_cuts_a_character_fails_that_call_only(self):
        for s in ["\U0001F600", "x\U0001F600"]:
            data = nerova.text(s, flavour)
            self.assertIsNone(convert(data, units(s) - 1), s)
            self.assertEqual(convert(nerova.text("ok", flavour), -1), b"ok")
            self.assertEqual(convert(data, -1), s.encode("utf-8"))


def broken_names():
    """File names that are not text in the library's width, as buffers of
    units (the part before and after the break is ordinary text)."""
    if flavour == "u":
        pieces = [[0xD800], [0xDC00], [0xD83D, 0xD83D], [0xDE00, 0xD83D]]
        return [[ord(c) for c in "a"] + p + [ord(c) for c in "b.wav"] for p in pieces] + \
            [[ord(c) for c in "se_beep.wav"] + [0xD83D]]
    return [b"a" + p + b"b.wav" for p in [b"\xff", b"\xfe\xff", b"\xe6\x97", b"\xed\xa0\x80", b"\xc0\xaf"]] + \
        [b"se_beep.wav\xe6\x97"]


def path_of(directory, name):
    """A buffer of the library's text: the directory, a slash and the units of `name`."""
    if flavour == "u":
        data = directory.encode("utf-16-le")
        units = list(struct.unpack("<%dH" % (len(data) // 2), data)) + [ord("/")] + name
        return (ctypes.c_uint16 * (len(units) + 1))(*units)
    return ctypes.create_string_buffer(directory.encode("utf-8") + b"/" + name)


class BrokenPaths(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.media = nerova.media_folder()
        cls.directory = cls.media.__enter__()
        assert lib.NRApplication_InitializeAudio() == NR_OK

    @classmethod
    def tearDownClass(cls):
        lib.NRApplication_Terminate()
        cls.media.__exit__(None, None, None)

    def test_a_broken_path_fails_its_own_call_only(self):
        valid = nerova.text(os.path.join(self.directory, "se_beep.wav"), flavour)
        for name in broken_names():
            handle = ctypes.c_int()
            self.assertEqual(lib.NRSound_Create(path_of(self.directory, name), ctypes.byref(handle)),
                             NR_ERROR_FILE_NOT_FOUND, name)
            self.assertEqual(lib.NRGameAudio_PlaySE(path_of(self.directory, name), 1.0, 1.0),
                             NR_ERROR_FILE_NOT_FOUND, name)
            self.assertEqual(lib.NRSound_Create(valid, ctypes.byref(handle)), NR_OK, name)
            rate = ctypes.c_int()
            self.assertTrue(nerova.wait_for(
                lambda: lib.NRSound_GetSamplingRate(handle.value, ctypes.byref(rate)) == NR_OK and rate.value),
                name)
            self.assertEqual(rate.value, 44100)
            self.assertEqual(lib.NRObject_Release(handle.value), NR_OK)
            self.assertEqual(convert(nerova.text("ok", flavour), -1), b"ok")

    def test_messages_name_a_broken_path_with_replacement_characters(self):
        # The message of a file that is missing, its name written as it stands:
        # the broken names must give the same message with their breaks shown
        # as Python's own decoder shows them, and read as strict text.
        name = "missing.wav"
        missing = [ord(c) for c in name] if flavour == "u" else name.encode()
        handle = ctypes.c_int()
        self.assertEqual(lib.NRSound_Create(path_of(self.directory, missing), ctypes.byref(handle)),
                         NR_ERROR_FILE_NOT_FOUND)
        code, template = nerova.last_error(lib, flavour)
        self.assertIn(self.directory + "/" + name + "\n", template)
        for broken in broken_names():
            if flavour == "u":
                shown = struct.pack("<%dH" % len(broken), *broken).decode("utf-16-le", "replace")
            else:
                shown = broken.decode("utf-8", "replace")
            expected = template.replace(name, shown)
            for call in [lambda p: lib.NRSound_Create(p, ctypes.byref(handle)),
                         lambda p: lib.NRGameAudio_PlaySE(p, 1.0, 1.0)]:
                self.assertEqual(call(path_of(self.directory, broken)), NR_ERROR_FILE_NOT_FOUND)
                self.assertEqual(nerova.last_error(lib, flavour), (NR_ERROR_FILE_NOT_FOUND, expected))


class AfterTerminate(unittest.TestCase):
    def test_no_converter_no_text(self):
        self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)
        lib.NRApplication_Terminate()
        self.assertIsNone(convert(nerova.text("abc", flavour), -1))


if __name__ == "__main__":
    lib, flavour = nerova.load()
    unittest.main()
