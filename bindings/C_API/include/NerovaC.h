/*
 * Nerova: the C interface.
 *
 * One header for both deliverables. Text parameters are `NRChar`:
 *   - libNerovaC_x86uMT.so (wide):   define NEROVA_WIDE before including this
 *     header; NRChar is char16_t and text is UTF-16;
 *   - libNerovaC_x86MT.so (narrow):  NRChar is char and text is narrow (UTF-8
 *     on this platform).
 *
 * Every function that returns an NRResult returns NR_OK (0) on success and a
 * negative code on failure; the last caught engine error can be read with
 * NRError_GetLastErrorCode and NRError_GetLastErrorMessage. No function lets
 * an error escape into the host.
 *
 * Threads: the functions are meant to be called from one host thread at a
 * time. A host that calls from several threads at once gets its calls one
 * after the other: every function that reaches the library's state holds one
 * lock for its whole run (a few tens of nanoseconds). The math, version,
 * NRError_* and NR*Internal_GetIntPtrString* functions take no such lock.
 * The last error is kept per thread, as errno is: a thread reads the code
 * and the message of its own last failing call, never another thread's, and
 * a thread that never failed reads NR_OK and no message. The message pointer
 * stays valid until that same thread's next failing call or until
 * NRApplication_Terminate (which frees every thread's message and leaves
 * each thread's code as it was).
 *
 * The sound device: the mix goes to the system's default device. When the
 * device goes away while the library runs (a headset or USB device
 * unplugged), no function fails and nothing reaches the last error: the mix
 * goes on, silent, at real-time pace, so every sound keeps its state, its
 * played samples advance, and it ends, loops or hands back from an ME when
 * it would have. The library asks for the default device again twice a
 * second; once one opens, the mix moves to it (in the format it began with)
 * and the sounds are heard again from where they have got to. With the log
 * enabled, nrlog.txt gets a line for each loss and each return. When there
 * is no device at NRApplication_InitializeAudio, the mix goes to the same
 * silent real-time output until NRApplication_Terminate; a device that
 * appears meanwhile is used from the next NRApplication_InitializeAudio.
 */
#ifndef NEROVA_C_H
#define NEROVA_C_H

#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
#define NR_EXTERN_C extern "C"
#else
#include <stddef.h>
#include <uchar.h>
#define NR_EXTERN_C
#endif

#if defined(NEROVA_BUILDING_LIBRARY)
#define NR_API NR_EXTERN_C __attribute__((visibility("default")))
#define NR_API_CXX __attribute__((visibility("default")))
#else
#define NR_API NR_EXTERN_C
#define NR_API_CXX
#endif

#ifdef NEROVA_WIDE
typedef char16_t NRChar;
#else
typedef char NRChar;
#endif

/* ---- Basic types -------------------------------------------------------- */

typedef int NRHandle; /* a registered engine object; 0 is no object */
typedef int NRBool; /* non-zero is true on input; written as 0 or 1 */

typedef enum tagNRResult {
    NR_OK = 0,
    NR_ERROR_UNKNOWN = -1,
    NR_ERROR_VERIFY = -2,
    NR_ERROR_ARGUMENT = -3,
    NR_ERROR_INVALID_OPERATION = -4,
    NR_ERROR_NOT_IMPLEMENTED = -5,
    NR_ERROR_OUT_OF_MEMORY = -6,
    NR_ERROR_OUT_OF_RANGE = -7,
    NR_ERROR_KEY_NOT_FOUND = -8,
    NR_ERROR_OVERFLOW = -9,
    NR_ERROR_IO = -10,
    NR_ERROR_FILE_NOT_FOUND = -11,
    NR_ERROR_DIRECTORY_NOT_FOUND = -12,
    NR_ERROR_INVALID_FORMAT = -13,
    NR_ERROR_END_OF_STREAM = -14,
    NR_ERROR_ENCODING = -15,
    NR_ERROR_WIN32 = -16,
    NR_ERROR_COM = -17
} NRResult;

/* Where files are looked for first. Any other value acts as archive-only. */
enum {
    NR_FILE_ACCESS_ARCHIVE_FIRST = 0,
    NR_FILE_ACCESS_DIRECTORY_FIRST = 1, /* the default */
    NR_FILE_ACCESS_ARCHIVE_ONLY = 2
};

enum {
    NR_SOUND_PLAYING_AUTO = 0,
    NR_SOUND_PLAYING_ON_MEMORY = 1,
    NR_SOUND_PLAYING_STREAMING = 2,
    NR_SOUND_PLAYING_MIDI = 3
};
enum { NR_PLAYING_STATE_STOPPED = 0, NR_PLAYING_STATE_PLAYING = 1, NR_PLAYING_STATE_PAUSED = 2 };
enum {
    NR_SOUND_FADE_CONTINUE = 0,
    NR_SOUND_FADE_STOP = 1,
    NR_SOUND_FADE_STOP_RESET = 2,
    NR_SOUND_FADE_PAUSE = 3,
    NR_SOUND_FADE_PAUSE_RESET = 4
};
enum { NR_ROTATION_XYZ = 0, NR_ROTATION_YZX = 1, NR_ROTATION_ZXY = 2 };

typedef struct tagNRVector2 {
    float X, Y;
} NRVector2;
typedef struct tagNRVector3 {
    float X, Y, Z;
} NRVector3;
typedef struct tagNRVector4 {
    float X, Y, Z, W;
} NRVector4;
typedef struct tagNRQuaternion {
    float X, Y, Z, W;
} NRQuaternion;
/* Row vectors: a point transforms as p x M; the translation is the 4th row. */
typedef struct tagNRMatrix {
    float M11, M12, M13, M14;
    float M21, M22, M23, M24;
    float M31, M32, M33, M34;
    float M41, M42, M43, M44;
} NRMatrix;

/* A 20-byte tagged value: the type code at offset 0, the object at offset 8
 * (a 64-bit pointer fills both payload words), zero elsewhere. Packed to
 * 4 bytes so the record keeps its 20 bytes on 64-bit hosts. */
#pragma pack(push, 4)
typedef struct tagNRVariant {
    int32_t Type;
    int32_t Reserved0;
    void* Object;
    int32_t Reserved1;
} NRVariant;
#pragma pack(pop)

/* ---- Application and configuration ------------------------------------- */

NR_API NRResult NRApplication_InitializeAudio(void);
/* Releases every handle, stops all sound and closes the device before it
 * returns. With 16,384 sounds or more alive and few files behind them (a
 * host that played effects far faster than they could be heard), the memory
 * they hold is freed on a thread of the library's own after it returns; the
 * next NRApplication_InitializeAudio, and unloading the library or ending
 * the process, wait for that thread. Sounds whose data comes from more than
 * 64 files are freed, and their files closed, before it returns. */
NR_API void NRApplication_Terminate(void);

NR_API void NRConfig_SetApplicationLogEnabled(NRBool enabled);
NR_API void NRConfig_SetConsoleEnabled(NRBool enabled);
NR_API void NRConfig_RegisterArchive(const NRChar* path, const NRChar* password);
NR_API void NRConfig_SetFileAccessPriority(int priority);
NR_API void NRConfig_SetUserWindowHandle(void* window);
/* How many released sounds' data the library keeps for the next sound of the
 * same path (default 32), and how many bytes of it (0: no limit). Every sound
 * made from a file on disk holds that file open while it lives, and so does
 * each kept one: count + the sounds alive = file descriptors in use (sounds
 * from an archive share the archive's one descriptor). Under a descriptor
 * limit (often 1024) keep count well below it; a load that finds no
 * descriptor left fails with NR_ERROR_IO, its message naming the file. */
NR_API void NRConfig_SetSoundCacheSize(int count, int memorySize);
NR_API void NRConfig_SetDirectMusicMode(int mode);
NR_API void NRConfig_SetDirectMusicReverbLevel(float level);

/* ---- Errors, objects, variants and version ------------------------------ */

/* The calling thread's last error (see Threads above): its code, NR_OK until
 * the thread's first failing call, and its message, or NULL. A successful
 * call changes neither. The message is always text that decodes strictly
 * (UTF-16, or UTF-8 in the narrow library): where it quotes something the
 * host passed that is not text, a path with a lone surrogate or invalid
 * UTF-8, each broken part is written as U+FFFD and the rest is kept. */
NR_API NRResult NRError_GetLastErrorCode(void);
NR_API void NRError_GetLastErrorMessage(const NRChar** message);

NR_API NRResult NRObject_AddRef(NRHandle handle);
NR_API NRResult NRObject_Release(NRHandle handle);
NR_API NRResult NRObject_GetRefCount(NRHandle handle, int* count);
NR_API void* NRObject_GetUserData(NRHandle handle);
NR_API void NRObject_SetUserData(NRHandle handle, void* data);
NR_API void* NRObject_GetInternalObject(NRHandle handle);
NR_API void* NRObject_GetBindingTypeData(NRHandle handle);

#ifdef __cplusplus
/* These three keep C++ linkage: bindings import them by their decorated names,
 * which on this platform (Linux x86_64, the Itanium C++ ABI) are
 *   NRVariant_Init       _Z14NRVariant_InitP12tagNRVarianti
 *   NRVariant_Clear      _Z15NRVariant_ClearP12tagNRVariant
 *   NRVariant_SetObject  _Z19NRVariant_SetObjectP12tagNRVarianti
 * (a C# host: [DllImport(..., EntryPoint = "_Z14NRVariant_InitP12tagNRVarianti")]). */
NR_API_CXX NRResult NRVariant_Init(NRVariant* variant, int size);
NR_API_CXX NRResult NRVariant_Clear(NRVariant* variant);
NR_API_CXX NRResult NRVariant_SetObject(NRVariant* variant, NRHandle handle);
#endif

NR_API void NRVersion_GetMajor(int* major);
NR_API void NRVersion_GetMinor(int* minor);
NR_API void NRVersion_GetRevision(int* revision);
NR_API void NRVersion_GetString(const NRChar** version);
NR_API void NRVersion_IsAtLeast(int major, int minor, int revision, NRBool* result);

/* ---- Game audio ---------------------------------------------------------
 * The *Mem forms play the caller's block without copying it: the sounds made
 * from it read the block while they play (a streamed BGM or BGS reads it
 * throughout), so it must stay valid and unchanged while any of them can
 * play: until the channel was stopped or replaced and its fade has ended,
 * or until NRApplication_Terminate. A managed host keeps the block alive and
 * pinned for that long (the collector must not move it). NRSound_CreateMem,
 * by contrast, copies.
 * The path forms load in the background, as NRSound_Create does; once a
 * path's load is known to have failed, playing it again gives the load's
 * error. 3D positions use the listener's axes (see the listener).
 * A null path or position, null data with a size above 0, or a negative size
 * give NR_ERROR_ARGUMENT without touching the last error. Before
 * NRApplication_InitializeAudio succeeded, or after NRApplication_Terminate,
 * every game-audio function gives NR_ERROR_INVALID_OPERATION. */

NR_API NRResult NRGameAudio_PlayBGM(const NRChar* path, float volume, float pitch, double fadeTime);
NR_API NRResult NRGameAudio_PlayBGMMem(
    const void* data, int size, float volume, float pitch, double fadeTime);
NR_API NRResult NRGameAudio_PlayBGS(const NRChar* path, float volume, float pitch, double fadeTime);
NR_API NRResult NRGameAudio_PlayBGSMem(
    const void* data, int size, float volume, float pitch, double fadeTime);
NR_API NRResult NRGameAudio_PlayME(const NRChar* path, float volume, float pitch);
NR_API NRResult NRGameAudio_PlayMEMem(const void* data, int size, float volume, float pitch);
NR_API NRResult NRGameAudio_PlaySE(const NRChar* path, float volume, float pitch);
NR_API NRResult NRGameAudio_PlaySEMem(const void* data, int size, float volume, float pitch);
NR_API NRResult NRGameAudio_PlaySE3D(
    const NRChar* path, const NRVector3* position, float distance, float volume, float pitch);
NR_API NRResult NRGameAudio_PlaySE3DXYZ(
    const NRChar* path, float x, float y, float z, float distance, float volume, float pitch);
NR_API NRResult NRGameAudio_PlaySE3DMem(
    const void* data, int size, const NRVector3* position, float distance, float volume, float pitch);
NR_API NRResult NRGameAudio_PlaySE3DMemXYZ(
    const void* data, int size, float x, float y, float z, float distance, float volume, float pitch);
NR_API NRResult NRGameAudio_SetBGMVolume(float volume, double fadeTime);
NR_API NRResult NRGameAudio_SetBGSVolume(float volume, double fadeTime);
NR_API NRResult NRGameAudio_StopBGM(double fadeTime);
NR_API NRResult NRGameAudio_StopBGS(double fadeTime);
NR_API NRResult NRGameAudio_StopME(void);
NR_API NRResult NRGameAudio_StopSE(void);

/* ---- Sounds -------------------------------------------------------------
 * Handle 0, a handle released to 0 or one never handed out, and a null
 * required pointer give NR_ERROR_ARGUMENT without touching the last error; a
 * handle outside the registry gives NR_ERROR_OUT_OF_RANGE. Creating a sound
 * needs an initialised library (else NR_ERROR_INVALID_OPERATION). */

/* The sound loads in the background, on the library's I/O thread. Until it
 * has loaded, NRSound_GetSamplingRate and NRSound_GetTotalSamples give NR_OK
 * with 0, and settings and play are kept and applied once it has. A path
 * found nowhere fails here with NR_ERROR_FILE_NOT_FOUND. A file that opens
 * but cannot be loaded (no audio, damaged, no file descriptor left) fails in
 * the background: from then on the sound is stopped, and NRSound_Play,
 * NRSound_Pause, NRSound_GetSamplingRate and NRSound_GetTotalSamples give the
 * load's error (NR_ERROR_INVALID_FORMAT, NR_ERROR_IO...), its message naming
 * the file. A failure while the sound plays in the background (a streamed file
 * cut or no longer readable, a player that cannot start) goes the same way:
 * the sound stops, and NRSound_Play and NRSound_Pause give that error
 * (NR_ERROR_IO for a file that gave out), its message naming the file. Paths
 * in messages are written as the file system writes them. */
NR_API NRResult NRSound_Create(const NRChar* path, NRHandle* sound);
/* Copies the block: it may be freed when the call returns. The data is
 * recognised and loaded before the call returns. */
NR_API NRResult NRSound_CreateMem(const void* data, int size, NRHandle* sound);
NR_API NRResult NRSound_Play(NRHandle sound);
NR_API NRResult NRSound_Stop(NRHandle sound);
NR_API NRResult NRSound_Pause(NRHandle sound);
NR_API NRResult NRSound_Resume(NRHandle sound);
NR_API NRResult NRSound_SetVolume(NRHandle sound, float volume);
NR_API NRResult NRSound_GetVolume(NRHandle sound, float* volume);
NR_API NRResult NRSound_SetPitch(NRHandle sound, float pitch);
NR_API NRResult NRSound_GetPitch(NRHandle sound, float* pitch);
NR_API NRResult NRSound_SetLoopEnabled(NRHandle sound, NRBool enabled);
NR_API NRResult NRSound_IsLoopEnabled(NRHandle sound, NRBool* enabled);
/* Begin and length in samples per channel (MIDI: music-time ticks); a length
 * of 0 loops to the end, a begin at or past the end of the data loops the
 * whole data, and (0, 0) takes the loop the data itself defines again. While the sound plays, a streamed sound loops the new range from its
 * next buffer on: what is already queued (two seconds at most) plays out, then
 * it wraps at the new end to the new begin (exact for WAVE and Ogg; an MP3
 * finds the new begin by decoding up to it). A sound played from memory keeps
 * the range it started with until the next NRSound_Play. */
NR_API NRResult NRSound_SetLoopRange(NRHandle sound, int begin, int length);
NR_API NRResult NRSound_SetPlayingMode(NRHandle sound, int mode);
NR_API NRResult NRSound_GetPlayingMode(NRHandle sound, int* mode);
NR_API NRResult NRSound_GetPlayingState(NRHandle sound, int* state);
NR_API NRResult NRSound_GetSamplingRate(NRHandle sound, int* rate);
NR_API NRResult NRSound_GetTotalSamples(NRHandle sound, int64_t* samples);
NR_API NRResult NRSound_GetPlayedSamples(NRHandle sound, int64_t* samples);
NR_API NRResult NRSound_Set3DEnabled(NRHandle sound, NRBool enabled);
NR_API NRResult NRSound_Is3DEnabled(NRHandle sound, NRBool* enabled);
NR_API NRResult NRSound_SetEmitterPosition(NRHandle sound, const NRVector3* position);
NR_API NRResult NRSound_SetEmitterPositionXYZ(NRHandle sound, float x, float y, float z);
NR_API NRResult NRSound_SetEmitterVelocity(NRHandle sound, const NRVector3* velocity);
NR_API NRResult NRSound_SetEmitterVelocityXYZ(NRHandle sound, float x, float y, float z);
NR_API NRResult NRSound_SetEmitterMaxDistance(NRHandle sound, float distance);
NR_API NRResult NRSound_FadeVolume(NRHandle sound, float targetVolume, double seconds, int behavior);
NR_API void NRSound_SetBindingTypeInfo(void* info);

/* ---- The 3D listener ----------------------------------------------------
 * Left-handed coordinates: +x right, +y up, +z front. The direction is where
 * the listener faces (default (0, 0, 1)), the up direction its top (default
 * (0, 1, 0)); emitter positions and velocities of 3D sounds use the same axes.
 * Without an initialised library the values go nowhere and NR_OK is given. */

NR_API NRResult NRSoundListener_SetPosition(const NRVector3* position);
NR_API NRResult NRSoundListener_SetPositionXYZ(float x, float y, float z);
NR_API NRResult NRSoundListener_SetDirection(const NRVector3* direction);
NR_API NRResult NRSoundListener_SetDirectionXYZ(float x, float y, float z);
NR_API NRResult NRSoundListener_SetUpDirection(const NRVector3* direction);
NR_API NRResult NRSoundListener_SetUpDirectionXYZ(float x, float y, float z);
NR_API NRResult NRSoundListener_SetVelocity(const NRVector3* velocity);
NR_API NRResult NRSoundListener_SetVelocityXYZ(float x, float y, float z);

/* ---- Math ---------------------------------------------------------------
 * Null pointers give NR_ERROR_ARGUMENT and write nothing; an output may be
 * the same record as an input. The D forms take or give doubles. */

NR_API NRResult NRVector2_Set(NRVector2* v, float x, float y);
NR_API NRResult NRVector2_GetLength(const NRVector2* v, float* length);
NR_API NRResult NRVector2_GetLengthD(const NRVector2* v, double* length);
NR_API NRResult NRVector2_GetSquareLength(const NRVector2* v, float* length);
NR_API NRResult NRVector2_GetSquareLengthD(const NRVector2* v, double* length);
NR_API NRResult NRVector2_Normalize(const NRVector2* v, NRVector2* out);
NR_API NRResult NRVector2_NormalizeV(NRVector2* v);

NR_API NRResult NRVector3_Set(NRVector3* v, float x, float y, float z);
NR_API NRResult NRVector3_SetVZ(NRVector3* v, const NRVector2* xy, float z);
NR_API NRResult NRVector3_GetLength(const NRVector3* v, float* length);
NR_API NRResult NRVector3_GetLengthD(const NRVector3* v, double* length);
NR_API NRResult NRVector3_GetSquareLength(const NRVector3* v, float* length);
NR_API NRResult NRVector3_GetSquareLengthD(const NRVector3* v, double* length);
NR_API NRResult NRVector3_Dot(const NRVector3* a, const NRVector3* b, float* dot);
NR_API NRResult NRVector3_DotD(const NRVector3* a, const NRVector3* b, double* dot);
NR_API NRResult NRVector3_Cross(const NRVector3* a, const NRVector3* b, NRVector3* out);
NR_API NRResult NRVector3_Normalize(const NRVector3* v, NRVector3* out);
NR_API NRResult NRVector3_NormalizeV(NRVector3* v);
NR_API NRResult NRVector3_Lerp(const NRVector3* a, const NRVector3* b, float t, NRVector3* out);
NR_API NRResult NRVector3_LerpD(const NRVector3* a, const NRVector3* b, double t, NRVector3* out);
NR_API NRResult NRVector3_CatmullRom(const NRVector3* p1, const NRVector3* p2, const NRVector3* p3,
    const NRVector3* p4, float t, NRVector3* out);
NR_API NRResult NRVector3_CatmullRomD(const NRVector3* p1, const NRVector3* p2, const NRVector3* p3,
    const NRVector3* p4, double t, NRVector3* out);
NR_API NRResult NRVector3_Reflect(const NRVector3* v, const NRVector3* normal, NRVector3* out);
NR_API NRResult NRVector3_Slide(const NRVector3* v, const NRVector3* normal, NRVector3* out);
NR_API NRResult NRVector3_Transform(const NRVector3* v, const NRMatrix* m, NRVector4* out);
NR_API NRResult NRVector3_TransformCoord(const NRVector3* v, const NRMatrix* m, NRVector3* out);

NR_API NRResult NRVector4_Set(NRVector4* v, float x, float y, float z, float w);

NR_API NRResult NRMatrix_Identity(NRMatrix* out);
NR_API NRResult NRMatrix_Translate(NRMatrix* m, float x, float y, float z);
NR_API NRResult NRMatrix_TranslateD(NRMatrix* m, double x, double y, double z);
NR_API NRResult NRMatrix_TranslateVec3(NRMatrix* m, const NRVector3* v);
NR_API NRResult NRMatrix_RotateX(NRMatrix* m, float angle);
NR_API NRResult NRMatrix_RotateXD(NRMatrix* m, double angle);
NR_API NRResult NRMatrix_RotateY(NRMatrix* m, float angle);
NR_API NRResult NRMatrix_RotateYD(NRMatrix* m, double angle);
NR_API NRResult NRMatrix_RotateZ(NRMatrix* m, float angle);
NR_API NRResult NRMatrix_RotateZD(NRMatrix* m, double angle);
NR_API NRResult NRMatrix_Rotate(NRMatrix* m, float x, float y, float z, int order);
NR_API NRResult NRMatrix_RotateD(NRMatrix* m, double x, double y, double z, int order);
NR_API NRResult NRMatrix_RotateVec3(NRMatrix* m, const NRVector3* angles, int order);
NR_API NRResult NRMatrix_RotateAxis(NRMatrix* m, const NRVector3* axis, float angle);
NR_API NRResult NRMatrix_RotateAxisD(NRMatrix* m, const NRVector3* axis, double angle);
NR_API NRResult NRMatrix_RotateQuaternion(NRMatrix* m, const NRQuaternion* q);
NR_API NRResult NRMatrix_Scale(NRMatrix* m, float s);
NR_API NRResult NRMatrix_ScaleD(NRMatrix* m, double s);
NR_API NRResult NRMatrix_ScaleXYZ(NRMatrix* m, float x, float y, float z);
NR_API NRResult NRMatrix_ScaleXYZD(NRMatrix* m, double x, double y, double z);
NR_API NRResult NRMatrix_ScaleVec3(NRMatrix* m, const NRVector3* s);
NR_API NRResult NRMatrix_Multiply(const NRMatrix* a, const NRMatrix* b, NRMatrix* out);
NR_API NRResult NRMatrix_Inverse(const NRMatrix* m, NRMatrix* out);
NR_API NRResult NRMatrix_Transpose(const NRMatrix* m, NRMatrix* out);
NR_API NRResult NRMatrix_ViewTransformLH(
    const NRVector3* eye, const NRVector3* lookAt, const NRVector3* up, NRMatrix* out);
NR_API NRResult NRMatrix_ViewTransformRH(
    const NRVector3* eye, const NRVector3* lookAt, const NRVector3* up, NRMatrix* out);
NR_API NRResult NRMatrix_PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ, NRMatrix* out);
NR_API NRResult NRMatrix_PerspectiveFovRH(float fovY, float aspect, float nearZ, float farZ, NRMatrix* out);
NR_API NRResult NRMatrix_OrthoLH(float width, float height, float nearZ, float farZ, NRMatrix* out);
NR_API NRResult NRMatrix_OrthoRH(float width, float height, float nearZ, float farZ, NRMatrix* out);
NR_API NRResult NRMatrix_GetRight(const NRMatrix* m, NRVector3* out);
NR_API NRResult NRMatrix_GetUp(const NRMatrix* m, NRVector3* out);
NR_API NRResult NRMatrix_GetFront(const NRMatrix* m, NRVector3* out);
NR_API NRResult NRMatrix_GetPosition(const NRMatrix* m, NRVector3* out);
/* Solves for one rotation order, NR_ROTATION_ZXY: the angles (x, y, z) for
 * which NRMatrix_Rotate (identity, x, y, z, NR_ROTATION_ZXY) gives the
 * matrix's rotation, a point turned about z first, then x, then y. */
NR_API NRResult NRMatrix_GetEulerAngles(const NRMatrix* m, NRVector3* out);
/* The rotation output may be null. */
NR_API NRResult NRMatrix_Decompose(
    const NRMatrix* m, NRVector3* scale, NRQuaternion* rotation, NRVector3* translation);

NR_API NRResult NRQuaternion_Set(NRQuaternion* q, float x, float y, float z, float w);
NR_API NRResult NRQuaternion_Identity(NRQuaternion* out);
NR_API NRResult NRQuaternion_Conjugate(const NRQuaternion* q, NRQuaternion* out);
/* The rotation q1 followed by q2 (the Hamilton product q2 q1): its matrix is
 * q1's matrix times q2's, for row vectors. */
NR_API NRResult NRQuaternion_Multiply(const NRQuaternion* q1, const NRQuaternion* q2, NRQuaternion* out);
NR_API NRResult NRQuaternion_Normalize(const NRQuaternion* q, NRQuaternion* out);
NR_API NRResult NRQuaternion_RotationAxis(const NRVector3* axis, float angle, NRQuaternion* out);
NR_API NRResult NRQuaternion_RotationAxisD(const NRVector3* axis, double angle, NRQuaternion* out);
NR_API NRResult NRQuaternion_RotationMatrix(const NRMatrix* m, NRQuaternion* out);
NR_API NRResult NRQuaternion_RotationYawPitchRoll(float yaw, float pitch, float roll, NRQuaternion* out);
NR_API NRResult NRQuaternion_RotationYawPitchRollD(double yaw, double pitch, double roll, NRQuaternion* out);
NR_API NRResult NRQuaternion_Slerp(
    const NRQuaternion* q1, const NRQuaternion* q2, float t, NRQuaternion* out);
NR_API NRResult NRQuaternion_SlerpD(
    const NRQuaternion* q1, const NRQuaternion* q2, double t, NRQuaternion* out);

/* ---- Text for the bindings ----------------------------------------------
 * The UTF-8 text stays valid until the calling thread's next conversion.
 * Each call converts its own text: one that is not text (a lone surrogate,
 * bytes that are no character, a character cut by the length or at the end)
 * gives NULL for that call, and the next call is not affected.
 * Lengths count the deliverable's text units: UTF-16 units (2 bytes each) in
 * the wide library libNerovaC_x86uMT.so, bytes in the narrow library
 * libNerovaC_x86MT.so; the copy functions write that many units and no
 * terminator, so a binding asks the length first and allocates that many
 * units. */

NR_API const char* NRInternal_ConvertToUTF8String(const NRChar* text, int length);
NR_API void NRCSInternal_GetIntPtrString(const NRChar* text, void* buffer);
NR_API void NRCSInternal_GetIntPtrStringLength(const NRChar* text, int* length);
NR_API void NRHSPInternal_GetIntPtrString(const NRChar* text, void* buffer);
NR_API void NRHSPInternal_GetIntPtrStringLength(const NRChar* text, int* length);

#endif /* NEROVA_C_H */
