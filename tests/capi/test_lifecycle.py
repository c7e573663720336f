"""Start-up and shutdown: initialising twice, terminating, initialising again
(handles start at 1 again), start-ups that fail part-way and their retries.

The scenarios that register archives or a window run in processes of their
own: the settings record keeps what was registered for the process's life.
"""
import ctypes
import os
import subprocess
import sys
import tempfile
import unittest

import nerova
from nerova import (NR_ERROR_ARGUMENT, NR_ERROR_IO, NR_ERROR_FILE_NOT_FOUND, NR_ERROR_INVALID_FORMAT,
                    NR_ERROR_INVALID_OPERATION, NR_ERROR_OUT_OF_RANGE, NR_OK)

lib, flavour = None, None
TONE = nerova.wave_bytes(0.05)


def create_from_memory():
    data = nerova.buffer_of(TONE)
    handle = ctypes.c_int(-1)
    result = lib.NRSound_CreateMem(data, len(TONE), ctypes.byref(handle))
    return result, handle.value


class Lifecycle(unittest.TestCase):
    def tearDown(self):
        lib.NRApplication_Terminate()

    def test_initialise_twice_terminate_and_start_again_from_handle_1(self):
        lib.NRApplication_Terminate()  # harmless before any start-up
        self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)
        self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)
        self.assertEqual(create_from_memory(), (NR_OK, 1))
        self.assertEqual(create_from_memory(), (NR_OK, 2))

        lib.NRApplication_Terminate()
        lib.NRApplication_Terminate()
        count = ctypes.c_int()
        # Handles of the finished period are outside the (empty) registry.
        self.assertEqual(lib.NRObject_GetRefCount(1, ctypes.byref(count)), NR_ERROR_OUT_OF_RANGE)
        self.assertEqual(lib.NRObject_Release(1), NR_OK)  # nothing to release once terminated
        # Without an engine there is nothing to make sounds with.
        self.assertEqual(create_from_memory()[0], NR_ERROR_INVALID_OPERATION)

        self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)
        self.assertEqual(create_from_memory(), (NR_OK, 1))
        self.assertEqual(lib.NRObject_GetRefCount(1, ctypes.byref(count)), NR_OK)
        self.assertEqual(count.value, 1)

    def test_repeated_start_up_and_shutdown_with_playing_sounds(self):
        for _ in range(10):
            self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)
            result, handle = create_from_memory()
            self.assertEqual(result, NR_OK)
            self.assertEqual(lib.NRSound_Play(handle), NR_OK)
            data = nerova.buffer_of(TONE)
            self.assertEqual(lib.NRGameAudio_PlaySEMem(data, len(TONE), 1.0, 1.0), NR_OK)
            lib.NRApplication_Terminate()

    def test_terminate_while_files_are_still_loading(self):
        # Loads run on the I/O thread; terminate must wait for or drop them
        # safely, whatever state they are in.
        with tempfile.TemporaryDirectory() as directory:
            paths = []
            for i in range(8):
                paths.append(os.path.join(directory, "tone%d.wav" % i))
                with open(paths[-1], "wb") as f:
                    f.write(nerova.wave_bytes(0.2 + 0.05 * i))
            for _ in range(10):
                self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)
                handle = ctypes.c_int()
                for p in paths:
                    self.assertEqual(lib.NRSound_Create(nerova.text(p, flavour), ctypes.byref(handle)), NR_OK)
                    self.assertEqual(lib.NRSound_Play(handle.value), NR_OK)
                    self.assertEqual(lib.NRGameAudio_PlaySE(nerova.text(p, flavour), 1.0, 1.0), NR_OK)
                self.assertEqual(lib.NRGameAudio_PlayBGM(nerova.text(paths[0], flavour), 1.0, 1.0, 0.5), NR_OK)
                lib.NRApplication_Terminate()

    def test_a_midi_mode_without_a_window_fails_the_same_way_until_terminate(self):
        lib.NRConfig_SetDirectMusicMode(1)
        try:
            self.assertEqual(lib.NRApplication_InitializeAudio(), NR_ERROR_ARGUMENT)
            code, message = nerova.last_error(lib, flavour)
            self.assertEqual(code, NR_ERROR_ARGUMENT)
            self.assertTrue(message.startswith("引数に無効な値が渡されました。\n"), message)
            # Partly started: no engine to make sounds with, an empty registry.
            self.assertEqual(create_from_memory()[0], NR_ERROR_INVALID_OPERATION)
            self.assertEqual(lib.NRGameAudio_StopSE(), NR_ERROR_INVALID_OPERATION)
            self.assertEqual(lib.NRObject_Release(5), NR_ERROR_OUT_OF_RANGE)
            # The application keeps the settings it was made with.
            lib.NRConfig_SetDirectMusicMode(0)
            self.assertEqual(lib.NRApplication_InitializeAudio(), NR_ERROR_ARGUMENT)
            lib.NRApplication_Terminate()
            self.assertEqual(lib.NRApplication_InitializeAudio(), NR_OK)
            self.assertEqual(create_from_memory(), (NR_OK, 1))
        finally:
            lib.NRConfig_SetDirectMusicMode(0)


def make_archive(directory, name, password, files):
    """An archive written by the project's own writer command."""
    source = os.path.join(directory, name + "-content")
    for path, data in files.items():
        full = os.path.join(source, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    archive = os.path.join(directory, name + ".dat")
    subprocess.run([os.environ["NEROVA_ARCHIVE_TOOL"], "create", archive, source, "--password-file",
                    write_password(directory, password)], check=True, capture_output=True)
    return archive


def write_password(directory, password):
    path = os.path.join(directory, "password-%d.txt" % abs(hash(password)))
    with open(path, "w", encoding="utf-8") as f:
        f.write(password)
    return path


def scenario_archives(kind, directory):
    """Runs in a child process; exits 0 when every expectation holds."""
    t = nerova.text
    good = make_archive(directory, "Audio", "right-password", {"se/tone.wav": TONE})
    missing = os.path.join(directory, "Missing.dat")
    if kind == "missing-after-good":
        lib.NRConfig_RegisterArchive(t(good, flavour), t("right-password", flavour))
        lib.NRConfig_RegisterArchive(t(missing, flavour), t("x", flavour))
        expect(lib.NRApplication_InitializeAudio(), NR_ERROR_FILE_NOT_FOUND)
        # The retry must not report success with the second archive absent.
        expect(lib.NRApplication_InitializeAudio(), NR_ERROR_FILE_NOT_FOUND)
        lib.NRApplication_Terminate()
        expect(lib.NRApplication_InitializeAudio(), NR_ERROR_FILE_NOT_FOUND)
    elif kind == "wrong-password":
        lib.NRConfig_RegisterArchive(t(good, flavour), t("wrong-password", flavour))
        expect(lib.NRApplication_InitializeAudio(), NR_ERROR_INVALID_FORMAT)
        code, message = nerova.last_error(lib, flavour)
        expect(code, NR_ERROR_INVALID_FORMAT)
        if message is None or "wrong-password" in message or "right-password" in message:
            fail("the message must exist and name no password: %r" % message)
    elif kind == "not-an-archive":
        plain = os.path.join(directory, "plain.dat")
        with open(plain, "wb") as f:
            f.write(b"not an archive at all" * 10)
        lib.NRConfig_RegisterArchive(t(plain, flavour), t("x", flavour))
        expect(lib.NRApplication_InitializeAudio(), NR_ERROR_INVALID_FORMAT)
    elif kind == "sound-from-archive":
        lib.NRConfig_RegisterArchive(t(good, flavour), t("right-password", flavour))
        lib.NRConfig_SetFileAccessPriority(2)  # archives only: the disk cannot answer
        expect(lib.NRApplication_InitializeAudio(), NR_OK)
        handle = ctypes.c_int()
        inside = os.path.join(os.path.dirname(good), "Audio", "se", "tone.wav")
        expect(lib.NRSound_Create(t(inside, flavour), ctypes.byref(handle)), NR_OK)
        expect(handle.value, 1)
        rate = ctypes.c_int()
        expect(nerova.wait_for(lambda: lib.NRSound_GetSamplingRate(1, ctypes.byref(rate)) == NR_OK and rate.value), True)
        expect(rate.value, 44100)
        expect(lib.NRGameAudio_PlaySE(t(inside, flavour), 1.0, 1.0), NR_OK)
        expect(lib.NRSound_Create(t(os.path.join(directory, "Audio", "none.wav"), flavour), ctypes.byref(handle)),
               NR_ERROR_FILE_NOT_FOUND)
        lib.NRApplication_Terminate()
    elif kind == "empty-archive-entry":
        packed = make_archive(directory, "Packed", "pw", {"se/empty.wav": b"", "se/readme.txt": b"not audio\n" * 8})
        lib.NRConfig_RegisterArchive(t(packed, flavour), t("pw", flavour))
        lib.NRConfig_SetFileAccessPriority(2)
        expect(lib.NRApplication_InitializeAudio(), NR_OK)
        for name in ["empty.wav", "readme.txt"]:
            inside = os.path.join(os.path.dirname(packed), "Packed", "se", name)
            expect(nerova.failed_load_problems(lib, flavour, inside), [])
        lib.NRApplication_Terminate()
    elif kind == "descriptor-limit":
        # Every cached sound keeps its file open: with few descriptors left a
        # load must fail with the I/O error and name its file, never hang.
        import resource
        sounds = []
        for i in range(48):
            name = os.path.join(directory, "tone%02d.wav" % i)
            with open(name, "wb") as f:
                f.write(TONE)
            sounds.append(name)
        lib.NRConfig_SetSoundCacheSize(200, 0)
        expect(lib.NRApplication_InitializeAudio(), NR_OK)
        in_use = len(os.listdir("/proc/self/fd"))
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        resource.setrlimit(resource.RLIMIT_NOFILE, (in_use + 16, hard))
        results = []
        for name in sounds:
            handle = ctypes.c_int()
            expect(lib.NRSound_Create(t(name, flavour), ctypes.byref(handle)), NR_OK)
            rate = ctypes.c_int()
            ended = nerova.wait_for(lambda: lib.NRSound_GetSamplingRate(handle.value, ctypes.byref(rate)) != NR_OK
                                    or rate.value != 0)
            expect(ended, True)
            code = lib.NRSound_GetSamplingRate(handle.value, ctypes.byref(rate))
            results.append(code)
            if code != NR_OK:
                last, message = nerova.last_error(lib, flavour)
                expect((code, last), (NR_ERROR_IO, NR_ERROR_IO))
                expect(message is not None and name in message, True)
                expect(lib.NRSound_Play(handle.value), NR_ERROR_IO)
        expect(results[0], NR_OK)
        expect(results[-1], NR_ERROR_IO)
        lib.NRApplication_Terminate()
    elif kind == "log-fifo":
        # A FIFO nobody reads where the log goes: start-up goes on without it.
        os.chdir(directory)
        os.mkfifo("nrlog.txt")
        lib.NRConfig_SetApplicationLogEnabled(1)
        expect(lib.NRApplication_InitializeAudio(), NR_OK)
        lib.NRApplication_Terminate()
    elif kind == "log-file":
        # The log file is written in the working directory, once enabled.
        os.chdir(directory)
        lib.NRConfig_SetApplicationLogEnabled(1)
        expect(os.path.exists("nrlog.txt"), False)
        expect(lib.NRApplication_InitializeAudio(), NR_OK)
        lib.NRApplication_Terminate()
        expect(os.path.exists("nrlog.txt"), True)
    elif kind == "host-window":
        # Any handle that is not a window of the library's own layer is a
        # host window: the platform manager wraps it, and MIDI may be used.
        lib.NRConfig_SetUserWindowHandle(ctypes.c_void_p(0x5000))
        lib.NRConfig_SetDirectMusicMode(1)
        expect(lib.NRApplication_InitializeAudio(), NR_OK)
        lib.NRApplication_Terminate()
        expect(lib.NRApplication_InitializeAudio(), NR_OK)
        lib.NRApplication_Terminate()
    else:
        fail("unknown scenario " + kind)


def expect(actual, expected):
    if actual != expected:
        fail("expected %r, got %r" % (expected, actual))


def fail(message):
    import traceback
    traceback.print_stack()
    print(message)
    sys.exit(1)


class IsolatedStartUps(unittest.TestCase):
    def run_scenario(self, kind):
        with tempfile.TemporaryDirectory() as directory:
            code, output = nerova.run_isolated(__file__, "archives", flavour, kind, directory)
            self.assertEqual(code, 0, output)

    def test_every_archive_or_none(self):
        self.run_scenario("missing-after-good")

    def test_wrong_password_is_a_format_error_without_the_password_in_the_message(self):
        self.run_scenario("wrong-password")

    def test_a_file_that_is_no_archive(self):
        self.run_scenario("not-an-archive")

    def test_a_sound_from_an_archive(self):
        self.run_scenario("sound-from-archive")

    def test_an_archive_entry_that_holds_no_audio(self):
        self.run_scenario("empty-archive-entry")

    def test_loads_beyond_the_descriptor_limit_fail_with_the_io_error(self):
        # The undefined-behaviour checker tests memory through a pipe of its
        # own: with no descriptor left it takes sound objects for broken ones.
        if "ubsan" in os.environ.get("LD_PRELOAD", ""):
            self.skipTest("the sanitizer runtime needs descriptors of its own")
        self.run_scenario("descriptor-limit")

    def test_a_fifo_in_place_of_the_log_does_not_hold_start_up(self):
        self.run_scenario("log-fifo")

    def test_the_log_file(self):
        self.run_scenario("log-file")

    def test_a_host_window(self):
        self.run_scenario("host-window")


if __name__ == "__main__":
    lib, flavour = nerova.load()
    requested = nerova.scenario_requested()
    if requested:
        name, arguments = requested
        globals()["scenario_" + name](*arguments)
        sys.exit(0)
    unittest.main()
