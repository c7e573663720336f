"""Loads one of the Nerova deliverables through ctypes, the way a binding does.

The library path and its flavour come from the command line of each test
script: ``test_x.py <path-to-.so> <u|a>``. Every script is a process of its
own (the library's state is process-wide); a scenario that leaves state
behind which nothing can undo (a registered archive) runs in a child process
of its own through ``run_isolated``.
"""
import contextlib
import ctypes
import io
import math
import os
import struct
import subprocess
import sys
import tempfile
import time
import wave

NR_OK = 0
NR_ERROR_UNKNOWN = -1
NR_ERROR_ARGUMENT = -3
NR_ERROR_INVALID_OPERATION = -4
NR_ERROR_OUT_OF_RANGE = -7
NR_ERROR_IO = -10
NR_ERROR_FILE_NOT_FOUND = -11
NR_ERROR_INVALID_FORMAT = -13

STOPPED, PLAYING, PAUSED = 0, 1, 2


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


class Variant(ctypes.Structure):
    _pack_ = 4
    _fields_ = [("type", ctypes.c_int32), ("reserved0", ctypes.c_int32), ("object", ctypes.c_void_p),
                ("reserved1", ctypes.c_int32)]


VARIANT_CLEAR = "_Z15NRVariant_ClearP12tagNRVariant"
VARIANT_INIT = "_Z14NRVariant_InitP12tagNRVarianti"
VARIANT_SET_OBJECT = "_Z19NRVariant_SetObjectP12tagNRVarianti"

# Prototypes of the exports whose arguments ctypes cannot guess (floats,
# doubles, 64-bit integers, pointers); the others take and return int.
_I, _F, _D, _P = ctypes.c_int, ctypes.c_float, ctypes.c_double, ctypes.c_void_p
_V3 = ctypes.POINTER(Vector3)
PROTOTYPES = {
    "NRGameAudio_PlayBGM": [_P, _F, _F, _D],
    "NRGameAudio_PlayBGMMem": [_P, _I, _F, _F, _D],
    "NRGameAudio_PlayBGS": [_P, _F, _F, _D],
    "NRGameAudio_PlayBGSMem": [_P, _I, _F, _F, _D],
    "NRGameAudio_PlayME": [_P, _F, _F],
    "NRGameAudio_PlayMEMem": [_P, _I, _F, _F],
    "NRGameAudio_PlaySE": [_P, _F, _F],
    "NRGameAudio_PlaySEMem": [_P, _I, _F, _F],
    "NRGameAudio_PlaySE3D": [_P, _V3, _F, _F, _F],
    "NRGameAudio_PlaySE3DXYZ": [_P, _F, _F, _F, _F, _F, _F],
    "NRGameAudio_PlaySE3DMem": [_P, _I, _V3, _F, _F, _F],
    "NRGameAudio_PlaySE3DMemXYZ": [_P, _I, _F, _F, _F, _F, _F, _F],
    "NRGameAudio_SetBGMVolume": [_F, _D],
    "NRGameAudio_SetBGSVolume": [_F, _D],
    "NRGameAudio_StopBGM": [_D],
    "NRGameAudio_StopBGS": [_D],
    "NRGameAudio_StopME": [],
    "NRGameAudio_StopSE": [],
    "NRSound_Create": [_P, _P],
    "NRSound_CreateMem": [_P, _I, _P],
    "NRSound_SetVolume": [_I, _F],
    "NRSound_GetVolume": [_I, _P],
    "NRSound_SetPitch": [_I, _F],
    "NRSound_GetPitch": [_I, _P],
    "NRSound_SetEmitterPosition": [_I, _V3],
    "NRSound_SetEmitterPositionXYZ": [_I, _F, _F, _F],
    "NRSound_SetEmitterVelocity": [_I, _V3],
    "NRSound_SetEmitterVelocityXYZ": [_I, _F, _F, _F],
    "NRSound_SetEmitterMaxDistance": [_I, _F],
    "NRSound_FadeVolume": [_I, _F, _D, _I],
    "NRSoundListener_SetPosition": [_V3],
    "NRSoundListener_SetPositionXYZ": [_F, _F, _F],
    "NRSoundListener_SetDirection": [_V3],
    "NRSoundListener_SetDirectionXYZ": [_F, _F, _F],
    "NRSoundListener_SetUpDirection": [_V3],
    "NRSoundListener_SetUpDirectionXYZ": [_F, _F, _F],
    "NRSoundListener_SetVelocity": [_V3],
    "NRSoundListener_SetVelocityXYZ": [_F, _F, _F],
    "NRConfig_SetDirectMusicReverbLevel": [_F],
    "NRConfig_SetUserWindowHandle": [_P],
    "NRObject_SetUserData": [_I, _P],
}
RESULT_POINTERS = ["NRObject_GetUserData", "NRObject_GetInternalObject", "NRObject_GetBindingTypeData",
                   "NRInternal_ConvertToUTF8String"]


def declare(lib):
    for name, args in PROTOTYPES.items():
        f = getattr(lib, name, None)
        if f is not None:
            f.argtypes = args
            f.restype = ctypes.c_int
    for name in RESULT_POINTERS:
        getattr(lib, name).restype = ctypes.c_void_p


def text(s, flavour):
    """The library's text for a Python string, as a pointer-compatible buffer."""
    if flavour == "u":
        data = s.encode("utf-16-le")
        return (ctypes.c_uint16 * (len(data) // 2 + 1))(*struct.unpack("<%dH" % (len(data) // 2), data))
    return ctypes.create_string_buffer(s.encode("utf-8"))


def read_text(pointer, flavour):
    if flavour == "u":
        units = []
        p = ctypes.cast(pointer, ctypes.POINTER(ctypes.c_uint16))
        while p[len(units)] != 0:
            units.append(p[len(units)])
        return struct.pack("<%dH" % len(units), *units).decode("utf-16-le")
    return ctypes.cast(pointer, ctypes.c_char_p).value.decode("utf-8")


def last_error(lib, flavour):
    """(code, message or None) of the last caught error."""
    message = ctypes.c_void_p()
    lib.NRError_GetLastErrorMessage(ctypes.byref(message))
    return lib.NRError_GetLastErrorCode(), read_text(message, flavour) if message.value else None


def wave_bytes(seconds=0.1, rate=44100, frequency=440.0, channels=1):
    """A 16-bit PCM WAVE file of a sine tone, in memory."""
    frames = int(seconds * rate)
    samples = []
    for i in range(frames):
        v = int(12000 * math.sin(2 * math.pi * frequency * i / rate))
        samples.extend([v] * channels)
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
    return out.getvalue()


def failed_load_problems(lib, flavour, file_path):
    """Creates a sound from a file that opens but holds no audio and lists what
    disagrees with a load that failed: the sound is stopped, play and the
    queries give the format error, and every message names the file as the
    host's file system writes it. An empty list when all holds."""
    problems = []
    handle = ctypes.c_int()
    code = lib.NRSound_Create(text(file_path, flavour), ctypes.byref(handle))
    if code != NR_OK:
        return ["create gave %d" % code]
    rate = ctypes.c_int()
    if not wait_for(lambda: lib.NRSound_GetSamplingRate(handle.value, ctypes.byref(rate)) != NR_OK):
        problems.append("the load never failed")
    name = os.path.abspath(file_path)

    def check(what, result):
        if result != NR_ERROR_INVALID_FORMAT:
            problems.append("%s gave %d" % (what, result))
        code, message = last_error(lib, flavour)
        if code != NR_ERROR_INVALID_FORMAT or not message or name not in message or "\\" in message:
            problems.append("%s left the last error %d %r" % (what, code, message))

    samples = ctypes.c_int64()
    check("the rate", lib.NRSound_GetSamplingRate(handle.value, ctypes.byref(rate)))
    check("the total", lib.NRSound_GetTotalSamples(handle.value, ctypes.byref(samples)))
    check("play", lib.NRSound_Play(handle.value))
    check("pause", lib.NRSound_Pause(handle.value))
    state = ctypes.c_int(-1)
    for _ in range(3):
        lib.NRSound_GetPlayingState(handle.value, ctypes.byref(state))
        if state.value != STOPPED:
            problems.append("the state is %d" % state.value)
        time.sleep(0.02)
    # The same data for a game-audio effect: the load is known to fail.
    check("a sound effect", lib.NRGameAudio_PlaySE(text(file_path, flavour), 1.0, 1.0))
    lib.NRObject_Release(handle.value)
    return problems


def buffer_of(data):
    """A ctypes copy of bytes that stays alive as long as the returned object."""
    return (ctypes.c_ubyte * len(data)).from_buffer_copy(data)


def wait_for(condition, seconds=10.0):
    """Waits for something the engine's own threads do (a load, the end of a
    sound); only the outcome is asserted, never how long it took."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.005)
    return False


@contextlib.contextmanager
def media_folder():
    """A temporary folder with the sounds the project's fixture tool writes."""
    with tempfile.TemporaryDirectory(prefix="nerova-capi-") as directory:
        subprocess.run([os.environ["NEROVA_MKAUDIO"], directory], check=True, capture_output=True)
        yield directory


_library_path = None


def open_library(path):
    """The library at `path`, its prototypes declared.

    The sound device is never opened: the audio engine falls back on its null
    output, which plays at real-time pace, so the tests run the same with or
    without a sound card.
    """
    os.environ["SDL_AUDIODRIVER"] = "nerova-tests-no-device"
    lib = ctypes.CDLL(path)
    declare(lib)
    return lib


def load():
    """Returns (library, flavour) from the command line, removing both from argv."""
    global _library_path
    if len(sys.argv) < 3:
        sys.exit("usage: %s <library.so> <u|a> [unittest args]" % sys.argv[0])
    path, flavour = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    _library_path = path
    return open_library(path), flavour


def run_isolated(script, scenario, flavour, *args):
    """Runs `scenario` of `script` in a fresh process; returns (exit code, output)."""
    command = [sys.executable, script, _library_path, flavour, "--scenario", scenario] + [str(a) for a in args]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout + done.stderr


def scenario_requested():
    """The (name, arguments) of a scenario this process was started for, or None."""
    if len(sys.argv) >= 3 and sys.argv[1] == "--scenario":
        return sys.argv[2], sys.argv[3:]
    return None
