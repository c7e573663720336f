"""Free-standing sounds from files (the sounds nerova-mkaudio writes) and from
memory, played, paused, faded and stopped on the null output; the argument
and state rules of the sound exports."""
import ctypes
import os
import tempfile
import unittest

import nerova
from nerova import (NR_ERROR_ARGUMENT, NR_ERROR_FILE_NOT_FOUND, NR_ERROR_INVALID_FORMAT, NR_ERROR_UNKNOWN,
                    NR_OK, PAUSED, PLAYING, STOPPED, Vector3)

lib, flavour = None, None
media = None
P = ctypes.byref


def path(name):
    return nerova.text(os.path.join(media, name), flavour)


def state_of(handle):
    state = ctypes.c_int(-1)
    assert lib.NRSound_GetPlayingState(handle, P(state)) == NR_OK
    return state.value


def query(function, handle, kind):
    out = kind()
    result = function(handle, P(out))
    return result, out.value


class Sounds(unittest.TestCase):
    def setUp(self):
        self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)

    def tearDown(self):
        lib.NRApplication_Terminate()

    def create(self, name):
        handle = ctypes.c_int()
        self.assertEqual(lib.NRSound_Create(path(name), P(handle)), NR_OK)
        return handle.value

    def create_mem(self, data):
        handle = ctypes.c_int()
        block = nerova.buffer_of(data)
        self.assertEqual(lib.NRSound_CreateMem(block, len(data), P(handle)), NR_OK)
        return handle.value

    def test_files_of_every_format_load_on_the_io_thread(self):
        # (file, sampling rate, total samples: None when only "some" is known).
        # A MIDI sound counts music time, 768 units per quarter note; its
        # length comes from its player, which needs the MIDI mode.
        for name, rate, total in [("se_beep.wav", 44100, int(0.15 * 44100)), ("se_coin.wav", 48000, None),
                                  ("se_hit.wav", 22050, None), ("se_chime.ogg", 44100, None),
                                  ("bgm_loop.mp3", 44100, None), ("bgm_loop.mid", 768, 0)]:
            handle = self.create(name)
            self.assertTrue(nerova.wait_for(lambda: query(lib.NRSound_GetSamplingRate, handle, ctypes.c_int)[1] != 0), name)
            self.assertEqual(query(lib.NRSound_GetSamplingRate, handle, ctypes.c_int), (NR_OK, rate), name)
            result, samples = query(lib.NRSound_GetTotalSamples, handle, ctypes.c_int64)
            self.assertEqual(result, NR_OK)
            if total is not None:
                self.assertEqual(samples, total, name)
            else:
                self.assertGreater(samples, 0, name)

    def test_play_to_the_end_pause_resume_and_stop(self):
        handle = self.create("se_beep.wav")
        self.assertEqual(state_of(handle), STOPPED)
        self.assertEqual(lib.NRSound_Play(handle), NR_OK)
        self.assertEqual(state_of(handle), PLAYING)
        # The null output consumes the mix as a device would: the sound ends.
        self.assertTrue(nerova.wait_for(lambda: state_of(handle) == STOPPED))

        long_one = self.create("bgm_loop.ogg")
        self.assertEqual(lib.NRSound_SetLoopEnabled(long_one, 1), NR_OK)
        self.assertEqual(lib.NRSound_Play(long_one), NR_OK)
        self.assertTrue(nerova.wait_for(lambda: query(lib.NRSound_GetPlayedSamples, long_one, ctypes.c_int64)[1] > 0))
        self.assertEqual(lib.NRSound_Pause(long_one), NR_OK)
        self.assertEqual(state_of(long_one), PAUSED)
        self.assertEqual(lib.NRSound_Resume(long_one), NR_OK)
        self.assertEqual(state_of(long_one), PLAYING)
        self.assertEqual(lib.NRSound_Resume(long_one), NR_OK)  # not paused: nothing happens
        self.assertEqual(lib.NRSound_Stop(long_one), NR_OK)
        self.assertEqual(state_of(long_one), STOPPED)

    def test_fades_end_with_their_behaviour(self):
        handle = self.create_mem(nerova.wave_bytes(3.0))
        self.assertEqual(lib.NRSound_Play(handle), NR_OK)
        # A zero-length fade sets the volume at once and stops at the next pass.
        self.assertEqual(lib.NRSound_FadeVolume(handle, 0.5, 0.0, nerova_fade("StopReset")), NR_OK)
        self.assertEqual(query(lib.NRSound_GetVolume, handle, ctypes.c_float), (NR_OK, 0.5))
        self.assertTrue(nerova.wait_for(lambda: state_of(handle) == STOPPED))
        self.assertEqual(query(lib.NRSound_GetVolume, handle, ctypes.c_float), (NR_OK, 0.5))

        self.assertEqual(lib.NRSound_Play(handle), NR_OK)
        self.assertEqual(lib.NRSound_FadeVolume(handle, 0.0, 0.2, nerova_fade("Pause")), NR_OK)
        self.assertTrue(nerova.wait_for(lambda: state_of(handle) == PAUSED))
        self.assertEqual(query(lib.NRSound_GetVolume, handle, ctypes.c_float), (NR_OK, 0.0))

        # The reset form gives the volume back: resumed, the sound plays at
        # the volume it had when the fade began.
        self.assertEqual(lib.NRSound_SetVolume(handle, 0.75), NR_OK)
        self.assertEqual(lib.NRSound_Resume(handle), NR_OK)
        self.assertEqual(lib.NRSound_FadeVolume(handle, 0.0, 0.2, nerova_fade("PauseReset")), NR_OK)
        self.assertTrue(nerova.wait_for(lambda: state_of(handle) == PAUSED))
        self.assertEqual(query(lib.NRSound_GetVolume, handle, ctypes.c_float), (NR_OK, 0.75))
        self.assertEqual(lib.NRSound_Resume(handle), NR_OK)
        self.assertEqual(state_of(handle), PLAYING)
        self.assertEqual(query(lib.NRSound_GetVolume, handle, ctypes.c_float), (NR_OK, 0.75))

    def test_settings_are_clamped_and_read_back(self):
        handle = self.create_mem(nerova.wave_bytes(0.05))
        for setter, getter, kind, value, stored in [
                (lib.NRSound_SetVolume, lib.NRSound_GetVolume, ctypes.c_float, 2.0, 1.0),
                (lib.NRSound_SetVolume, lib.NRSound_GetVolume, ctypes.c_float, -1.0, 0.0),
                (lib.NRSound_SetPitch, lib.NRSound_GetPitch, ctypes.c_float, 3.0, 2.0),
                (lib.NRSound_SetPitch, lib.NRSound_GetPitch, ctypes.c_float, 0.1, 0.5),
                (lib.NRSound_SetLoopEnabled, lib.NRSound_IsLoopEnabled, ctypes.c_int, 7, 1),
                (lib.NRSound_Set3DEnabled, lib.NRSound_Is3DEnabled, ctypes.c_int, -2, 1),
                (lib.NRSound_SetPlayingMode, lib.NRSound_GetPlayingMode, ctypes.c_int, 2, 2)]:
            self.assertEqual(setter(handle, value), NR_OK)
            self.assertEqual(query(getter, handle, kind), (NR_OK, stored), (setter, value))
        self.assertEqual(lib.NRSound_SetLoopRange(handle, 10, 100), NR_OK)
        self.assertEqual(lib.NRSound_SetEmitterPosition(handle, P(Vector3(1, 2, 3))), NR_OK)
        self.assertEqual(lib.NRSound_SetEmitterVelocityXYZ(handle, 1, 0, 0), NR_OK)
        self.assertEqual(lib.NRSound_SetEmitterMaxDistance(handle, 50.0), NR_OK)

    def test_any_numbers_a_host_passes_leave_the_engine_working(self):
        handle = self.create_mem(nerova.wave_bytes(0.3))
        self.assertEqual(lib.NRSound_SetLoopRange(handle, -1, -1), NR_OK)
        self.assertEqual(lib.NRSound_SetLoopEnabled(handle, 1), NR_OK)
        self.assertEqual(lib.NRSound_Play(handle), NR_OK)
        for v in [float("nan"), float("inf"), -float("inf"), 1e30, -5.0]:
            for call in [lambda: lib.NRSound_SetVolume(handle, v), lambda: lib.NRSound_SetPitch(handle, v),
                         lambda: lib.NRSound_FadeVolume(handle, v, v, 99),
                         lambda: lib.NRSound_SetEmitterPositionXYZ(handle, v, v, v),
                         lambda: lib.NRSound_SetEmitterVelocityXYZ(handle, v, v, v),
                         lambda: lib.NRSound_SetEmitterMaxDistance(handle, v),
                         lambda: lib.NRSoundListener_SetPositionXYZ(v, v, v),
                         lambda: lib.NRSoundListener_SetDirectionXYZ(v, v, v),
                         lambda: lib.NRSound_SetPlayingMode(handle, -7)]:
                self.assertEqual(call(), NR_OK, v)
        lib.NRSoundListener_SetPositionXYZ(0, 0, 0)
        lib.NRSoundListener_SetDirectionXYZ(0, 0, 1)
        # A sound started afterwards still plays to its end.
        other = self.create_mem(nerova.wave_bytes(0.05))
        self.assertEqual(lib.NRSound_Play(other), NR_OK)
        self.assertTrue(nerova.wait_for(lambda: state_of(other) == STOPPED))

    def test_memory_sounds_copy_the_block_and_refuse_unknown_data(self):
        data = bytearray(nerova.wave_bytes(0.1, rate=32000))
        block = (ctypes.c_ubyte * len(data)).from_buffer(data)
        handle = ctypes.c_int()
        self.assertEqual(lib.NRSound_CreateMem(block, len(data), P(handle)), NR_OK)
        # Loaded before the call returns; the host's block may go at once.
        for i in range(len(data)):
            data[i] = 0
        del block
        self.assertEqual(query(lib.NRSound_GetSamplingRate, handle.value, ctypes.c_int), (NR_OK, 32000))
        self.assertEqual(query(lib.NRSound_GetTotalSamples, handle.value, ctypes.c_int64), (NR_OK, 3200))
        self.assertEqual(lib.NRSound_Play(handle.value), NR_OK)

        junk = nerova.buffer_of(b"\x01\x02\x03\x04" * 64)
        self.assertEqual(lib.NRSound_CreateMem(junk, 256, P(handle)), NR_ERROR_INVALID_FORMAT)
        self.assertEqual(nerova.last_error(lib, flavour)[0], NR_ERROR_INVALID_FORMAT)
        self.assertEqual(lib.NRSound_CreateMem(None, 0, P(handle)), NR_ERROR_INVALID_FORMAT)

    def test_missing_and_damaged_files(self):
        handle = ctypes.c_int(0)
        missing = os.path.join(media, "no-such-sound.wav")
        self.assertEqual(lib.NRSound_Create(nerova.text(missing, flavour), P(handle)), NR_ERROR_FILE_NOT_FOUND)
        code, message = nerova.last_error(lib, flavour)
        self.assertEqual(code, NR_ERROR_FILE_NOT_FOUND)
        self.assertIn("no-such-sound.wav", message)

    def test_a_load_that_failed_stays_stopped_and_says_why(self):
        # Files that open but hold no audio: the load fails on the I/O thread,
        # and from then on the sound cannot be played.
        with tempfile.TemporaryDirectory() as directory:
            cases = {"damaged.wav": b"RIFF\x10\x00\x00\x00WAVEjunkjunkjunk",
                     "notes.txt": b"These are the level designer's notes.\n" * 20,
                     "empty.ogg": b""}
            for name, data in cases.items():
                with open(os.path.join(directory, name), "wb") as f:
                    f.write(data)
            for file_path in [os.path.join(directory, name) for name in cases] + ["/dev/null"]:
                with self.subTest(file=file_path):
                    self.assertEqual(nerova.failed_load_problems(lib, flavour, file_path), [])

    def test_argument_checks_leave_the_last_error_alone(self):
        handle = self.create_mem(nerova.wave_bytes(0.05))
        lib.NRSound_SetVolume(100000, 1.0)  # a range error, recorded
        before = nerova.last_error(lib, flavour)
        out = ctypes.c_int()
        block = nerova.buffer_of(b"RIFF")
        for call in [lambda: lib.NRSound_Create(None, P(out)),
                     lambda: lib.NRSound_Create(path("se_beep.wav"), None),
                     lambda: lib.NRSound_CreateMem(block, 4, None),
                     lambda: lib.NRSound_CreateMem(None, 4, P(out)),
                     lambda: lib.NRSound_CreateMem(block, -1, P(out)),
                     lambda: lib.NRSound_GetVolume(handle, None),
                     lambda: lib.NRSound_GetPitch(handle, None),
                     lambda: lib.NRSound_IsLoopEnabled(handle, None),
                     lambda: lib.NRSound_GetPlayingMode(handle, None),
                     lambda: lib.NRSound_GetPlayingState(handle, None),
                     lambda: lib.NRSound_GetSamplingRate(handle, None),
                     lambda: lib.NRSound_GetTotalSamples(handle, None),
                     lambda: lib.NRSound_GetPlayedSamples(handle, None),
                     lambda: lib.NRSound_Is3DEnabled(handle, None),
                     lambda: lib.NRSound_SetEmitterPosition(handle, None),
                     lambda: lib.NRSound_SetEmitterVelocity(handle, None),
                     lambda: lib.NRSound_FadeVolume(0, 0.0, 1.0, 1)]:
            self.assertEqual(call(), NR_ERROR_ARGUMENT)
        self.assertEqual(nerova.last_error(lib, flavour), before)

    def test_binding_type_info_is_stored_without_a_result(self):
        # The class-wide pointer the binding stores is no sound's own data,
        # and storing it neither fails nor touches the last error.
        handle = self.create_mem(nerova.wave_bytes(0.05))
        before = nerova.last_error(lib, flavour)
        set_info = lib.NRSound_SetBindingTypeInfo
        set_info.restype = None
        set_info.argtypes = [ctypes.c_void_p]
        self.assertIsNone(set_info(ctypes.c_void_p(0x40)))
        lib.NRObject_GetBindingTypeData.restype = ctypes.c_void_p
        self.assertIsNone(lib.NRObject_GetBindingTypeData(handle))
        self.assertEqual(nerova.last_error(lib, flavour), before)
        self.assertEqual(lib.NRSound_SetVolume(handle, 0.25), NR_OK)
        self.assertEqual(query(lib.NRSound_GetVolume, handle, ctypes.c_float), (NR_OK, 0.25))
        self.assertIsNone(set_info(None))


class SoundsBeforeInitialisation(unittest.TestCase):
    def test_sounds_need_an_initialised_engine(self):
        handle = ctypes.c_int(9)
        block = nerova.buffer_of(nerova.wave_bytes(0.02))
        self.assertEqual(lib.NRSound_Create(path("se_beep.wav"), P(handle)), nerova.NR_ERROR_INVALID_OPERATION)
        self.assertEqual(lib.NRSound_CreateMem(block, len(block), P(handle)), nerova.NR_ERROR_INVALID_OPERATION)
        self.assertEqual(handle.value, 9)


FADES = {"Continue": 0, "Stop": 1, "StopReset": 2, "Pause": 3, "PauseReset": 4}


def nerova_fade(name):
    return FADES[name]


if __name__ == "__main__":
    lib, flavour = nerova.load()
    with nerova.media_folder() as media:
        unittest.main()
