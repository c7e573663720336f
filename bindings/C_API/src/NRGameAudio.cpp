// The four game-audio channels: BGM, BGS, an ME that interrupts the BGM, and
// sound effects. The memory forms read the host's block in place: it stays
// valid and unchanged while any sound made from it can play.
#include "NRAudioSupport.h"

#include <Nerova/Audio/GameAudio.h>
#include <Nerova/Math/Vector3.h>

using namespace Nerova;

namespace {

// A game-audio operation on a sound made over the host's block; game audio
// keeps what it needs, the local reference goes on return.
template <typename Play>
NRResult playFromMemory(const void* data, int size, Play play)
{
    // A size of 0 passes even with null data, while null with size 16 or a size of -1 is refused.
    // The refusal comes before guarded, so the last error keeps its earlier value.
    if (!isValidBlock(data, size)) {
        return NR_ERROR_ARGUMENT;
    }
    return guarded([&] {
        // Asked for first, so without game audio this throws before a stream or a sound is built
        // over the host's block.
        GameAudio* gameAudio = requireGameAudio();
        // The false means the bytes are not copied, so the host's block has to outlive this call.
        // Data of no known format throws here, and guarded turns that into a result code.
        RefPtr<Sound> sound(createSoundFromMemory(data, size, false));
        play(*gameAudio, sound.get());
        return NR_OK;
    });
}

// The shared path of the path, volume and stop exports. A missing manager or missing game audio
// throws in requireGameAudio before the operation runs, and the host gets the code
// processException maps it to.
template <typename Operation>
NRResult withGameAudio(Operation operation)
{
    return guarded([&] {
        operation(*requireGameAudio());
        return NR_OK;
    });
}

// The path forms: a null path is the host's mistake.
template <typename Play>
NRResult playFromPath(const NRChar* path, Play play)
{
    // Tested outside guarded, so a null path leaves the last error as it was. An empty path is not
    // null and goes on to the engine.
    if (!path) {
        return NR_ERROR_ARGUMENT;
    }
    return withGameAudio(play);
}

} // namespace

NR_API NRResult NRGameAudio_PlayBGM(const NRChar* path, float volume, float pitch, double fadeTime)
{
    // Taken before the guarded body starts, so the lock is still held when a failure is recorded
    // as the last error.
    const ExportLock lock;
    // The lambda may capture the parameters by reference because it runs before this call returns
    // and is not stored.
    return playFromPath(path, [&](GameAudio& g) { g.playBGM(path, volume, pitch, fadeTime); });
}

NR_API NRResult NRGameAudio_PlayBGMMem(const void* data, int size, float volume, float pitch, double fadeTime)
{
    const ExportLock lock;
    // The same play step as the path form, but it receives a sound that playFromMemory has already
    // loaded over the block.
    return playFromMemory(
        data, size, [&](GameAudio& g, Sound* s) { g.playBGMFromSound(s, volume, pitch, fadeTime); });
}

NR_API NRResult NRGameAudio_PlayBGS(const NRChar* path, float volume, float pitch, double fadeTime)
{
    const ExportLock lock;
    return playFromPath(path, [&](GameAudio& g) { g.playBGS(path, volume, pitch, fadeTime); });
}

NR_API NRResult NRGameAudio_PlayBGSMem(const void* data, int size, float volume, float pitch, double fadeTime)
{
    const ExportLock lock;
    return playFromMemory(
        data, size, [&](GameAudio& g, Sound* s) { g.playBGSFromSound(s, volume, pitch, fadeTime); });
}

NR_API NRResult NRGameAudio_PlayME(const NRChar* path, float volume, float pitch)
{
    const ExportLock lock;
    // An ME takes no fade time, unlike the BGM and BGS forms.
    return playFromPath(path, [&](GameAudio& g) { g.playME(path, volume, pitch); });
}

NR_API NRResult NRGameAudio_PlayMEMem(const void* data, int size, float volume, float pitch)
{
    const ExportLock lock;
    return playFromMemory(data, size, [&](GameAudio& g, Sound* s) { g.playMEFromSound(s, volume, pitch); });
}

NR_API NRResult NRGameAudio_PlaySE(const NRChar* path, float volume, float pitch)
{
    const ExportLock lock;
    return playFromPath(path, [&](GameAudio& g) { g.playSE(path, volume, pitch); });
}

NR_API NRResult NRGameAudio_PlaySEMem(const void* data, int size, float volume, float pitch)
{
    const ExportLock lock;
    return playFromMemory(data, size, [&](GameAudio& g, Sound* s) { g.playSEFromSound(s, volume, pitch); });
}

NR_API NRResult NRGameAudio_PlaySE3D(
    const NRChar* path, const NRVector3* position, float distance, float volume, float pitch)
{
    const ExportLock lock;
    // The position is read on the next step, before playFromPath tests the path, so it needs its
    // own test here. Either null gives the same code.
    if (!position) {
        return NR_ERROR_ARGUMENT;
    }
    const Vector3 at(position->X, position->Y, position->Z);
    return playFromPath(path, [&](GameAudio& g) { g.playSE3D(path, at, distance, volume, pitch); });
}

NR_API NRResult NRGameAudio_PlaySE3DXYZ(
    const NRChar* path, float x, float y, float z, float distance, float volume, float pitch)
{
    const ExportLock lock;
    const NRVector3 position{x, y, z};
    // Takes the export lock a second time on this thread, which the re-entrant lock allows. The
    // local position lives until the inner call returns, and that call copies it.
    return NRGameAudio_PlaySE3D(path, &position, distance, volume, pitch);
}

NR_API NRResult NRGameAudio_PlaySE3DMem(
    const void* data, int size, const NRVector3* position, float distance, float volume, float pitch)
{
    const ExportLock lock;
    if (!position) {
        return NR_ERROR_ARGUMENT;
    }
    // Copied before the block is checked or loaded, so the lambda works on a core vector and not
    // on the host's record.
    const Vector3 at(position->X, position->Y, position->Z);
    // The effect game audio plays takes its 3D values from this sound.
    return playFromMemory(data, size, [&](GameAudio& g, Sound* s) {
        // All three 3D values have to be set before playSEFromSound, which takes them from this
        // sound. A throw from any of these calls stops the sequence before the effect plays.
        s->set3DEnabled(true);
        s->setEmitterPosition(at);
        s->setEmitterMaxDistance(distance);
        g.playSEFromSound(s, volume, pitch);
    });
}

NR_API NRResult NRGameAudio_PlaySE3DMemXYZ(
    const void* data, int size, float x, float y, float z, float distance, float volume, float pitch)
{
    const ExportLock lock;
    const NRVector3 position{x, y, z};
    // As in NRGameAudio_PlaySE3DXYZ, the vector form does the checks, here for the memory block.
    return NRGameAudio_PlaySE3DMem(data, size, &position, distance, volume, pitch);
}

NR_API NRResult NRGameAudio_SetBGMVolume(float volume, double fadeTime)
{
    const ExportLock lock;
    // Volume and fade time go to the engine as given, with no range check at this level.
    return withGameAudio([&](GameAudio& g) { g.setBGMVolume(volume, fadeTime); });
}

NR_API NRResult NRGameAudio_SetBGSVolume(float volume, double fadeTime)
{
    const ExportLock lock;
    return withGameAudio([&](GameAudio& g) { g.setBGSVolume(volume, fadeTime); });
}

NR_API NRResult NRGameAudio_StopBGM(double fadeTime)
{
    const ExportLock lock;
    return withGameAudio([&](GameAudio& g) { g.stopBGM(fadeTime); });
}

NR_API NRResult NRGameAudio_StopBGS(double fadeTime)
{
    const ExportLock lock;
    return withGameAudio([&](GameAudio& g) { g.stopBGS(fadeTime); });
}

NR_API NRResult NRGameAudio_StopME(void)
{
    const ExportLock lock;
    // Nothing is captured because stopping an ME takes no parameters. The same holds for the sound
    // effects below.
    return withGameAudio([](GameAudio& g) { g.stopME(); });
}

NR_API NRResult NRGameAudio_StopSE(void)
{
    const ExportLock lock;
    return withGameAudio([](GameAudio& g) { g.stopSE(); });
}
