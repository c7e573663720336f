"""The handle registry: numbering past the first 512 entries, handle
references, handles that were released or never issued, the addresses of the
entries, the host's word per handle, and variants holding sounds."""
import ctypes
import unittest

import nerova
from nerova import NR_ERROR_ARGUMENT, NR_ERROR_OUT_OF_RANGE, NR_OK, Variant

lib, flavour = None, None
TONE = nerova.wave_bytes(0.02)
P = ctypes.byref


def new_sound():
    data = nerova.buffer_of(TONE)
    handle = ctypes.c_int(0)
    assert lib.NRSound_CreateMem(data, len(TONE), P(handle)) == NR_OK
    return handle.value


def ref_count(handle):
    count = ctypes.c_int(-1)
    result = lib.NRObject_GetRefCount(handle, P(count))
    return result, count.value


class Registry(unittest.TestCase):
    def setUp(self):
        self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)

    def tearDown(self):
        lib.NRApplication_Terminate()

    def test_numbering_continues_past_512_and_entries_stay_where_they_are(self):
        first = new_sound()
        entry = lib.NRObject_GetInternalObject(first)
        self.assertIsNotNone(entry)
        engine_object = ctypes.cast(entry, ctypes.POINTER(ctypes.c_void_p))[0]
        self.assertIsNotNone(engine_object)

        handles = [first] + [new_sound() for _ in range(599)]
        self.assertEqual(handles[:3], [1, 2, 3])
        self.assertEqual(handles[510:513], [511, 512, 513])
        self.assertEqual(handles[-1], 600)
        # Appending entries never moves the ones a host already holds.
        self.assertEqual(lib.NRObject_GetInternalObject(first), entry)
        self.assertEqual(ctypes.cast(entry, ctypes.POINTER(ctypes.c_void_p))[0], engine_object)
        self.assertEqual(ref_count(600), (NR_OK, 1))
        self.assertEqual(ref_count(601)[0], NR_ERROR_OUT_OF_RANGE)

    def test_handle_references_and_release(self):
        handle = new_sound()
        self.assertEqual(ref_count(handle), (NR_OK, 1))
        self.assertEqual(lib.NRObject_AddRef(handle), NR_OK)
        self.assertEqual(ref_count(handle), (NR_OK, 2))
        self.assertEqual(lib.NRObject_Release(handle), NR_OK)
        self.assertEqual(ref_count(handle), (NR_OK, 1))
        self.assertEqual(lib.NRObject_Release(handle), NR_OK)
        # Released: the number is not handed out again.
        self.assertEqual(new_sound(), handle + 1)

    def test_released_and_never_issued_handles_answer_as_handle_0(self):
        released = new_sound()
        self.assertEqual(lib.NRObject_Release(released), NR_OK)
        never_issued = 300
        before = nerova.last_error(lib, flavour)
        volume = ctypes.c_float()
        state = ctypes.c_int()
        calls = [
            ("AddRef", lambda h: lib.NRObject_AddRef(h)),
            ("Release", lambda h: lib.NRObject_Release(h)),
            ("GetRefCount", lambda h: ref_count(h)[0]),
            ("Play", lambda h: lib.NRSound_Play(h)),
            ("Stop", lambda h: lib.NRSound_Stop(h)),
            ("SetVolume", lambda h: lib.NRSound_SetVolume(h, 0.5)),
            ("GetVolume", lambda h: lib.NRSound_GetVolume(h, P(volume))),
            ("GetPlayingState", lambda h: lib.NRSound_GetPlayingState(h, P(state))),
            ("FadeVolume", lambda h: lib.NRSound_FadeVolume(h, 0.0, 1.0, 1)),
            ("SetEmitterPositionXYZ", lambda h: lib.NRSound_SetEmitterPositionXYZ(h, 1.0, 2.0, 3.0)),
        ]
        for handle in [0, released, never_issued]:
            for name, call in calls:
                self.assertEqual(call(handle), NR_ERROR_ARGUMENT, (name, handle))
            self.assertIsNone(lib.NRObject_GetUserData(handle))
            self.assertIsNone(lib.NRObject_GetInternalObject(handle))
            self.assertIsNone(lib.NRObject_GetBindingTypeData(handle))
            lib.NRObject_SetUserData(handle, ctypes.c_void_p(77))
        self.assertEqual(nerova.last_error(lib, flavour), before)

    def test_handles_outside_the_registry_are_range_errors_with_the_last_error_set(self):
        volume = ctypes.c_float()
        for handle in [-1, 512, 100000]:
            for call in [lambda h: lib.NRObject_AddRef(h), lambda h: lib.NRSound_Play(h),
                         lambda h: lib.NRSound_GetVolume(h, P(volume)),
                         lambda h: lib.NRSound_SetLoopEnabled(h, 1)]:
                self.assertEqual(call(handle), NR_ERROR_OUT_OF_RANGE)
                code, message = nerova.last_error(lib, flavour)
                self.assertEqual(code, NR_ERROR_OUT_OF_RANGE)
                self.assertTrue(message.startswith("値が有効な範囲にありません。\n"), message)
            self.assertIsNone(lib.NRObject_GetInternalObject(handle))

    def test_the_hosts_word_per_handle_and_no_binding_data(self):
        a, b = new_sound(), new_sound()
        lib.NRObject_SetUserData(a, ctypes.c_void_p(0x1234))
        self.assertEqual(lib.NRObject_GetUserData(a), 0x1234)
        self.assertIsNone(lib.NRObject_GetUserData(b))
        self.assertIsNone(lib.NRObject_GetBindingTypeData(a))


class VariantsWithObjects(unittest.TestCase):
    def setUp(self):
        self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)
        self.set_object = getattr(lib, nerova.VARIANT_SET_OBJECT)
        self.clear = getattr(lib, nerova.VARIANT_CLEAR)
        self.init = getattr(lib, nerova.VARIANT_INIT)

    def tearDown(self):
        lib.NRApplication_Terminate()

    def test_a_variant_keeps_its_sound_after_the_handle_is_released(self):
        handle = new_sound()
        v = Variant()
        self.assertEqual(self.init(P(v), 20), NR_OK)
        self.assertEqual(self.set_object(P(v), handle), NR_OK)
        self.assertEqual(v.type, 6)
        self.assertIsNotNone(v.object)
        self.assertEqual(ref_count(handle), (NR_OK, 1))  # handle count untouched
        entry = lib.NRObject_GetInternalObject(handle)
        self.assertEqual(ctypes.cast(entry, ctypes.POINTER(ctypes.c_void_p))[0], v.object)

        # Setting the object it already holds keeps it alive.
        self.assertEqual(self.set_object(P(v), handle), NR_OK)
        self.assertEqual(lib.NRObject_Release(handle), NR_OK)
        self.assertEqual(v.type, 6)
        # The variant's reference is the last: clearing frees the sound.
        self.assertEqual(self.clear(P(v)), NR_OK)
        self.assertIsNone(v.object)
        self.assertEqual(v.type, 6)

    def test_a_variant_outliving_terminate_can_still_be_cleared(self):
        handle = new_sound()
        self.assertEqual(lib.NRSound_Play(handle), NR_OK)
        v = Variant()
        self.init(P(v), 20)
        self.assertEqual(self.set_object(P(v), handle), NR_OK)
        lib.NRApplication_Terminate()
        self.assertEqual(self.clear(P(v)), NR_OK)

    def test_handles_outside_the_registry_leave_the_variant_alone(self):
        handle = new_sound()
        v = Variant()
        self.init(P(v), 20)
        self.set_object(P(v), handle)
        held = v.object
        self.assertEqual(self.set_object(P(v), 5000), NR_ERROR_OUT_OF_RANGE)
        self.assertEqual(v.object, held)
        self.assertEqual(self.set_object(P(v), 0), NR_OK)
        self.assertIsNone(v.object)


if __name__ == "__main__":
    lib, flavour = nerova.load()
    unittest.main()
