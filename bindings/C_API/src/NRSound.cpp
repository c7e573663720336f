// Free-standing sounds addressed by handles. The registry holds one engine
// reference on each sound; the audio manager holds another while it drives it.
#include "NRAudioSupport.h"

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Math/Vector3.h>

using namespace Nerova;

namespace {

// Registers a new sound and hands the caller's reference to the registry.
NRHandle registerSound(Sound* sound)
{
    // Counting only the references handled here, the sound arrives with 1, rises to 2 at addRef
    // and is back at 1 when created goes out of scope. That remaining reference is the registry's.
    RefPtr<Sound> created(sound); // the creation reference, dropped on return
    NRHandle handle = NRManager::registerObject(sound);
    // Taken only after registration has succeeded. If registerObject throws, this line is not
    // reached and created drops the creation reference, so no reference is left without an owner.
    sound->addRef();
    return handle;
}

// Copies field by field, so the host's struct and the engine's vector need not share a memory
// layout.
Vector3 toVector(const NRVector3& v) { return Vector3(v.X, v.Y, v.Z); }

} // namespace

NR_API NRResult NRSound_Create(const NRChar* path, NRHandle* sound)
{
    const ExportLock lock;
    if (!path || !sound) {
        return NR_ERROR_ARGUMENT;
    }
    // requireAudioManager runs before Sound::create is entered, and both run inside guarded, so an
    // exception from either becomes a result code. The host's variable is assigned only once
    // registerSound has returned, so a failure leaves it as it was.
    return guarded([&] {
        *sound = registerSound(Sound::create(path, requireAudioManager()));
        return NR_OK;
    });
}

NR_API NRResult NRSound_CreateMem(const void* data, int size, NRHandle* sound)
{
    const ExportLock lock;
    // The block has to pass isValidBlock before createSoundFromMemory sees it, and a refused call
    // leaves the host's handle variable unwritten.
    if (!sound || !isValidBlock(data, size)) {
        return NR_ERROR_ARGUMENT;
    }
    return guarded([&] {
        // The bytes are copied: the host may free its block on return.
        *sound = registerSound(createSoundFromMemory(data, size, true));
        return NR_OK;
    });
}

// The handle exports below follow this shape: take the lock, let withSound turn the handle into a
// Sound and run the lambda on it, then return the result code. The lock lives until the function
// returns, so the lambda runs under it.
NR_API NRResult NRSound_Play(NRHandle sound)
{
    const ExportLock lock;
    return withSound(sound, [](Sound& s) { s.play(); });
}

NR_API NRResult NRSound_Stop(NRHandle sound)
{
    const ExportLock lock;
    return withSound(sound, [](Sound& s) { s.stop(); });
}

NR_API NRResult NRSound_Pause(NRHandle sound)
{
    const ExportLock lock;
    return withSound(sound, [](Sound& s) { s.pause(); });
}

NR_API NRResult NRSound_Resume(NRHandle sound)
{
    const ExportLock lock;
    return withSound(sound, [](Sound& s) { s.resume(); });
}

NR_API NRResult NRSound_SetVolume(NRHandle sound, float volume)
{
    const ExportLock lock;
    // No range is applied here: the volume reaches the sound exactly as the host gave it, and
    // setPitch is called the same way.
    return withSound(sound, [&](Sound& s) { s.setVolume(volume); });
}

NR_API NRResult NRSound_GetVolume(NRHandle sound, float* volume)
{
    const ExportLock lock;
    // Tested before the handle is looked at, so a null pointer gives NR_ERROR_ARGUMENT even when
    // the handle is bad too. The other getters keep this order, which lets their lambdas write
    // through the pointer without a test of their own.
    if (!volume) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { *volume = s.getVolume(); });
}

NR_API NRResult NRSound_SetPitch(NRHandle sound, float pitch)
{
    const ExportLock lock;
    return withSound(sound, [&](Sound& s) { s.setPitch(pitch); });
}

NR_API NRResult NRSound_GetPitch(NRHandle sound, float* pitch)
{
    const ExportLock lock;
    if (!pitch) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { *pitch = s.getPitch(); });
}

NR_API NRResult NRSound_SetLoopEnabled(NRHandle sound, NRBool enabled)
{
    const ExportLock lock;
    // Nonzero counts as true, so a host value of 2 enables looping; in the other direction
    // NRSound_IsLoopEnabled writes exactly 1 or 0.
    return withSound(sound, [&](Sound& s) { s.setLoopEnabled(enabled != 0); });
}

NR_API NRResult NRSound_IsLoopEnabled(NRHandle sound, NRBool* enabled)
{
    const ExportLock lock;
    if (!enabled) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { *enabled = s.isLoopEnabled() ? 1 : 0; });
}

NR_API NRResult NRSound_SetLoopRange(NRHandle sound, int begin, int length)
{
    const ExportLock lock;
    // The host passes sample counts as int; the sound keeps them unsigned.
    return withSound(sound, [&](Sound& s) {
        // The casts work modulo 2^32: 48000 passes unchanged, while -1 arrives as 4294967295.
        s.setLoopRange(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length));
    });
}

NR_API NRResult NRSound_SetPlayingMode(NRHandle sound, int mode)
{
    const ExportLock lock;
    // The number is cast as it stands, so the host must pass a value of SoundPlayingMode.
    // NRSound_GetPlayingMode casts the other way, which makes the enum's numbering part of the
    // contract with the host.
    return withSound(sound, [&](Sound& s) { s.setPlayingMode(static_cast<SoundPlayingMode>(mode)); });
}

NR_API NRResult NRSound_GetPlayingMode(NRHandle sound, int* mode)
{
    const ExportLock lock;
    if (!mode) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { *mode = static_cast<int>(s.getPlayingMode()); });
}

NR_API NRResult NRSound_GetPlayingState(NRHandle sound, int* state)
{
    const ExportLock lock;
    if (!state) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { *state = static_cast<int>(s.getPlayingState()); });
}

NR_API NRResult NRSound_GetSamplingRate(NRHandle sound, int* rate)
{
    const ExportLock lock;
    if (!rate) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { *rate = s.getSamplingRate(); });
}

// Sample positions are 64-bit because an int ends at 2147483647 samples, which is about 13.5 hours
// at 44100 Hz.
NR_API NRResult NRSound_GetTotalSamples(NRHandle sound, int64_t* samples)
{
    const ExportLock lock;
    if (!samples) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { *samples = s.getTotalSamples(); });
}

NR_API NRResult NRSound_GetPlayedSamples(NRHandle sound, int64_t* samples)
{
    const ExportLock lock;
    if (!samples) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { *samples = s.getPlayedSamples(); });
}

NR_API NRResult NRSound_Set3DEnabled(NRHandle sound, NRBool enabled)
{
    const ExportLock lock;
    return withSound(sound, [&](Sound& s) { s.set3DEnabled(enabled != 0); });
}

NR_API NRResult NRSound_Is3DEnabled(NRHandle sound, NRBool* enabled)
{
    const ExportLock lock;
    if (!enabled) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { *enabled = s.is3DEnabled() ? 1 : 0; });
}

NR_API NRResult NRSound_SetEmitterPosition(NRHandle sound, const NRVector3* position)
{
    const ExportLock lock;
    if (!position) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { s.setEmitterPosition(toVector(*position)); });
}

NR_API NRResult NRSound_SetEmitterPositionXYZ(NRHandle sound, float x, float y, float z)
{
    const ExportLock lock;
    const NRVector3 position{x, y, z};
    // The called export takes an ExportLock again while this one still holds its own, so the lock
    // has to allow nesting on one thread. The address of a local is never null, so the null test
    // there cannot fail.
    return NRSound_SetEmitterPosition(sound, &position);
}

NR_API NRResult NRSound_SetEmitterVelocity(NRHandle sound, const NRVector3* velocity)
{
    const ExportLock lock;
    if (!velocity) {
        return NR_ERROR_ARGUMENT;
    }
    return withSound(sound, [&](Sound& s) { s.setEmitterVelocity(toVector(*velocity)); });
}

NR_API NRResult NRSound_SetEmitterVelocityXYZ(NRHandle sound, float x, float y, float z)
{
    const ExportLock lock;
    const NRVector3 velocity{x, y, z};
    return NRSound_SetEmitterVelocity(sound, &velocity);
}

NR_API NRResult NRSound_SetEmitterMaxDistance(NRHandle sound, float distance)
{
    const ExportLock lock;
    return withSound(sound, [&](Sound& s) { s.setEmitterMaxDistance(distance); });
}

NR_API NRResult NRSound_FadeVolume(NRHandle sound, float targetVolume, double seconds, int behavior)
{
    const ExportLock lock;
    // The fade length is a double in seconds, not a sample count, and behavior is cast unchecked
    // to SoundFadeBehavior, so its numbering is shared with the host as well.
    return withSound(sound,
        [&](Sound& s) { s.fadeVolume(targetVolume, seconds, static_cast<SoundFadeBehavior>(behavior)); });
}

// Works on the Sound class through a static call, so it needs neither a handle nor an existing
// sound, and it has no result code to return.
NR_API void NRSound_SetBindingTypeInfo(void* info)
{
    const ExportLock lock;
    Sound::setBindingTypeInfo(info);
}
