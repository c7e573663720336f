"""Both deliverables loaded into one process keep apart: each has its own
settings, registry and last error, and each runs its own engine.

Usage: test_side_by_side.py <wide.so> <narrow.so>
"""
import ctypes
import sys
import threading
import unittest

import nerova
from nerova import NR_ERROR_FILE_NOT_FOUND, NR_ERROR_OUT_OF_RANGE, NR_OK

wide, narrow = None, None
TONE = nerova.wave_bytes(0.05)


def create(lib):
    handle = ctypes.c_int()
    block = nerova.buffer_of(TONE)
    return lib.NRSound_CreateMem(block, len(TONE), ctypes.byref(handle)), handle.value


class SideBySide(unittest.TestCase):
    def tearDown(self):
        wide.NRApplication_Terminate()
        narrow.NRApplication_Terminate()

    def test_state_is_per_library(self):
        self.assertEqual(wide.NRApplication_InitializeAudio(), NR_OK)
        self.assertEqual(create(wide), (NR_OK, 1))
        # The narrow library has not started: its registry is empty.
        count = ctypes.c_int()
        self.assertEqual(narrow.NRObject_GetRefCount(1, ctypes.byref(count)), NR_ERROR_OUT_OF_RANGE)
        self.assertEqual(narrow.NRError_GetLastErrorCode(), NR_ERROR_OUT_OF_RANGE)
        self.assertEqual(wide.NRError_GetLastErrorCode(), NR_OK)

        # Both engines run at once, and each numbers its own handles.
        self.assertEqual(narrow.NRApplication_InitializeAudio(), NR_OK)
        self.assertEqual(create(narrow), (NR_OK, 1))
        self.assertEqual(create(wide), (NR_OK, 2))
        self.assertEqual(wide.NRSound_Play(1), NR_OK)
        self.assertEqual(narrow.NRSound_Play(1), NR_OK)
        wide.NRApplication_Terminate()
        self.assertEqual(narrow.NRObject_GetRefCount(1, ctypes.byref(count)), NR_OK)
        self.assertEqual(count.value, 1)

    def test_last_errors_are_per_library(self):
        # On a thread of its own, whose last errors are its own: the main
        # thread's stay as the other tests expect them.
        seen = {}

        def fail_in_both():
            count = ctypes.c_int()
            narrow.NRObject_GetRefCount(7, ctypes.byref(count))
            wide.NRApplication_InitializeAudio()
            handle = ctypes.c_int()
            wide.NRSound_Create(nerova.text("no-such-directory/x.wav", "u"), ctypes.byref(handle))
            # One library's terminate frees its own messages only.
            wide.NRApplication_Terminate()
            seen["wide"] = nerova.last_error(wide, "u")
            seen["narrow"] = nerova.last_error(narrow, "a")

        thread = threading.Thread(target=fail_in_both)
        thread.start()
        thread.join()
        self.assertEqual(seen["wide"], (NR_ERROR_FILE_NOT_FOUND, None))
        code, message = seen["narrow"]
        self.assertEqual(code, NR_ERROR_OUT_OF_RANGE)
        self.assertTrue(message.startswith("値が有効な範囲にありません。\n"), message)

    def test_settings_are_per_library(self):
        narrow.NRConfig_SetDirectMusicMode(1)  # without a window: refused at start-up
        try:
            self.assertEqual(narrow.NRApplication_InitializeAudio(), nerova.NR_ERROR_ARGUMENT)
            self.assertEqual(wide.NRApplication_InitializeAudio(), NR_OK)
        finally:
            narrow.NRConfig_SetDirectMusicMode(0)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: test_side_by_side.py <wide.so> <narrow.so>")
    wide, narrow = nerova.open_library(sys.argv[1]), nerova.open_library(sys.argv[2])
    del sys.argv[1:3]
    unittest.main()
