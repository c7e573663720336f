"""The game-audio channels and the 3D listener through the exports: a scene
on the null output, the argument rules, and every game-audio export before
initialisation."""
import ctypes
import os
import time
import unittest

import nerova
from nerova import (NR_ERROR_ARGUMENT, NR_ERROR_FILE_NOT_FOUND, NR_ERROR_INVALID_FORMAT,
                    NR_ERROR_INVALID_OPERATION, NR_OK, Vector3)

lib, flavour = None, None
media = None
P = ctypes.byref
TONE = nerova.wave_bytes(0.1)


def path(name):
    return nerova.text(os.path.join(media, name), flavour)


def every_export(block, size, file):
    """One call of each game-audio export with valid arguments."""
    at = Vector3(1, 0, 2)
    return [
        ("PlayBGM", lambda: lib.NRGameAudio_PlayBGM(file, 1.0, 1.0, 0.0)),
        ("PlayBGMMem", lambda: lib.NRGameAudio_PlayBGMMem(block, size, 1.0, 1.0, 0.5)),
        ("PlayBGS", lambda: lib.NRGameAudio_PlayBGS(file, 1.0, 1.0, 0.0)),
        ("PlayBGSMem", lambda: lib.NRGameAudio_PlayBGSMem(block, size, 1.0, 1.0, 0.0)),
        ("PlayME", lambda: lib.NRGameAudio_PlayME(file, 1.0, 1.0)),
        ("PlayMEMem", lambda: lib.NRGameAudio_PlayMEMem(block, size, 1.0, 1.0)),
        ("PlaySE", lambda: lib.NRGameAudio_PlaySE(file, 1.0, 1.0)),
        ("PlaySEMem", lambda: lib.NRGameAudio_PlaySEMem(block, size, 1.0, 1.0)),
        ("PlaySE3D", lambda: lib.NRGameAudio_PlaySE3D(file, P(at), 10.0, 1.0, 1.0)),
        ("PlaySE3DXYZ", lambda: lib.NRGameAudio_PlaySE3DXYZ(file, 1, 0, 2, 10.0, 1.0, 1.0)),
        ("PlaySE3DMem", lambda: lib.NRGameAudio_PlaySE3DMem(block, size, P(at), 10.0, 1.0, 1.0)),
        ("PlaySE3DMemXYZ", lambda: lib.NRGameAudio_PlaySE3DMemXYZ(block, size, 1, 0, 2, 10.0, 1.0, 1.0)),
        ("SetBGMVolume", lambda: lib.NRGameAudio_SetBGMVolume(0.5, 0.2)),
        ("SetBGSVolume", lambda: lib.NRGameAudio_SetBGSVolume(0.5, 0.0)),
        ("StopBGM", lambda: lib.NRGameAudio_StopBGM(0.2)),
        ("StopBGS", lambda: lib.NRGameAudio_StopBGS(0.0)),
        ("StopME", lambda: lib.NRGameAudio_StopME()),
        ("StopSE", lambda: lib.NRGameAudio_StopSE()),
    ]


LISTENER = ["Position", "Direction", "UpDirection", "Velocity"]


class BeforeInitialisation(unittest.TestCase):
    def test_every_game_audio_export_is_an_invalid_operation(self):
        block = nerova.buffer_of(TONE)
        for _ in range(2):  # before the first start-up, and after a terminate
            for name, call in every_export(block, len(TONE), path("se_beep.wav")):
                self.assertEqual(call(), NR_ERROR_INVALID_OPERATION, name)
                self.assertEqual(nerova.last_error(lib, flavour)[0], NR_ERROR_INVALID_OPERATION, name)
            self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)
            lib.NRApplication_Terminate()

    def test_the_listener_has_no_effect_and_succeeds(self):
        for name in LISTENER:
            self.assertEqual(getattr(lib, "NRSoundListener_Set" + name)(P(Vector3(1, 2, 3))), NR_OK)
            self.assertEqual(getattr(lib, "NRSoundListener_Set" + name + "XYZ")(1, 2, 3), NR_OK)


class Scene(unittest.TestCase):
    def setUp(self):
        self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)

    def tearDown(self):
        lib.NRApplication_Terminate()

    def test_a_short_scene(self):
        ok = self.assertEqual
        ok(lib.NRSoundListener_SetPositionXYZ(0, 0, 0), NR_OK)
        ok(lib.NRSoundListener_SetDirectionXYZ(0, 0, 1), NR_OK)
        ok(lib.NRGameAudio_PlayBGM(path("bgm_loop.ogg"), 0.8, 1.0, 0.3), NR_OK)
        ok(lib.NRGameAudio_PlayBGS(path("bgs_wind.ogg"), 0.5, 1.0, 0.0), NR_OK)
        ok(lib.NRGameAudio_PlaySE(path("se_beep.wav"), 1.0, 1.0), NR_OK)
        ok(lib.NRGameAudio_PlaySE3DXYZ(path("se_coin.wav"), -3, 0, 1, 20.0, 1.0, 1.0), NR_OK)
        time.sleep(0.2)
        ok(lib.NRGameAudio_PlayME(path("me_fanfare.wav"), 1.0, 1.0), NR_OK)
        ok(lib.NRGameAudio_SetBGMVolume(0.4, 0.1), NR_OK)
        time.sleep(0.3)
        # The same BGM again restarts it over the cached data.
        ok(lib.NRGameAudio_PlayBGM(path("bgm_loop.ogg"), 0.8, 1.0, 0.0), NR_OK)
        ok(lib.NRGameAudio_StopME(), NR_OK)
        ok(lib.NRGameAudio_StopSE(), NR_OK)
        ok(lib.NRGameAudio_StopBGS(0.1), NR_OK)
        ok(lib.NRGameAudio_StopBGM(0.0), NR_OK)
        # Stopping what is not there is no error.
        ok(lib.NRGameAudio_StopME(), NR_OK)
        ok(lib.NRGameAudio_StopBGM(1.0), NR_OK)

    def test_every_export_succeeds_with_the_block_kept_alive(self):
        # The memory forms read the host's block in place while it plays: the
        # block lives until terminate has stopped everything.
        block = nerova.buffer_of(TONE)
        for name, call in every_export(block, len(TONE), path("se_beep.wav")):
            self.assertEqual(call(), NR_OK, name)
        time.sleep(0.2)
        lib.NRApplication_Terminate()
        del block

    def test_argument_errors_leave_the_last_error_alone(self):
        lib.NRGameAudio_PlaySE(path("no-such-sound.wav"), 1.0, 1.0)
        before = nerova.last_error(lib, flavour)
        self.assertEqual(before[0], NR_ERROR_FILE_NOT_FOUND)
        block = nerova.buffer_of(TONE)
        at = Vector3()
        for name, call in [
                ("null BGM path", lambda: lib.NRGameAudio_PlayBGM(None, 1.0, 1.0, 0.0)),
                ("null BGS path", lambda: lib.NRGameAudio_PlayBGS(None, 1.0, 1.0, 0.0)),
                ("null ME path", lambda: lib.NRGameAudio_PlayME(None, 1.0, 1.0)),
                ("null SE path", lambda: lib.NRGameAudio_PlaySE(None, 1.0, 1.0)),
                ("null 3D path", lambda: lib.NRGameAudio_PlaySE3D(None, P(at), 1.0, 1.0, 1.0)),
                ("null 3D XYZ path", lambda: lib.NRGameAudio_PlaySE3DXYZ(None, 0, 0, 0, 1.0, 1.0, 1.0)),
                ("null position", lambda: lib.NRGameAudio_PlaySE3D(path("se_beep.wav"), None, 1.0, 1.0, 1.0)),
                ("null memory position", lambda: lib.NRGameAudio_PlaySE3DMem(block, len(TONE), None, 1, 1, 1)),
                ("null data", lambda: lib.NRGameAudio_PlayBGMMem(None, 10, 1.0, 1.0, 0.0)),
                ("negative size", lambda: lib.NRGameAudio_PlaySEMem(block, -1, 1.0, 1.0)),
                ("negative 3D size", lambda: lib.NRGameAudio_PlaySE3DMemXYZ(block, -5, 0, 0, 0, 1, 1, 1)),
                ("null listener position", lambda: lib.NRSoundListener_SetPosition(None)),
                ("null listener direction", lambda: lib.NRSoundListener_SetDirection(None)),
                ("null listener up", lambda: lib.NRSoundListener_SetUpDirection(None)),
                ("null listener velocity", lambda: lib.NRSoundListener_SetVelocity(None))]:
            self.assertEqual(call(), NR_ERROR_ARGUMENT, name)
        self.assertEqual(nerova.last_error(lib, flavour), before)

    def test_engine_errors_are_recorded(self):
        junk = nerova.buffer_of(b"\x00junk" * 40)
        self.assertEqual(lib.NRGameAudio_PlayMEMem(junk, 200, 1.0, 1.0), NR_ERROR_INVALID_FORMAT)
        self.assertEqual(nerova.last_error(lib, flavour)[0], NR_ERROR_INVALID_FORMAT)
        self.assertEqual(lib.NRGameAudio_PlayBGM(path("missing.ogg"), 1.0, 1.0, 0.0), NR_ERROR_FILE_NOT_FOUND)
        code, message = nerova.last_error(lib, flavour)
        self.assertEqual(code, NR_ERROR_FILE_NOT_FOUND)
        self.assertIn("missing.ogg", message)
        # A later success keeps the code.
        self.assertEqual(lib.NRGameAudio_StopBGM(0.0), NR_OK)
        self.assertEqual(lib.NRError_GetLastErrorCode(), NR_ERROR_FILE_NOT_FOUND)


if __name__ == "__main__":
    lib, flavour = nerova.load()
    with nerova.media_folder() as media:
        unittest.main()
