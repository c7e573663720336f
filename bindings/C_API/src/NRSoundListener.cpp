// The 3D listener of the audio device. Without an initialised audio engine
// the values have nowhere to go and the calls do nothing.
#include "NRManager.h"

#include <Nerova/Audio/SoundListener.h>
#include <Nerova/Math/Vector3.h>

using namespace Nerova;

namespace {

using ListenerSetter = void (*)(const Vector3&);

// Shared path of the listener exports. It takes no lock itself, so the calling export must already
// hold one. The setter is a plain function pointer, which is why the SoundListener functions
// passed in have to be static.
NRResult setListener(const NRVector3* value, ListenerSetter set)
{
    if (!value) {
        return NR_ERROR_ARGUMENT;
    }
    // The setter returns nothing, so NR_OK means only that it came back without throwing, not that
    // a listener took the value.
    return guarded([&] {
        set(Vector3(value->X, value->Y, value->Z));
        return NR_OK;
    });
}

NRResult setListenerXYZ(float x, float y, float z, ListenerSetter set)
{
    // Packs the components so that both forms of an export share one conversion. The local
    // outlives the call, and its address is never null.
    const NRVector3 value{x, y, z};
    return setListener(&value, set);
}

} // namespace

NR_API NRResult NRSoundListener_SetPosition(const NRVector3* position)
{
    const ExportLock lock;
    return setListener(position, &SoundListener::setPosition);
}

NR_API NRResult NRSoundListener_SetPositionXYZ(float x, float y, float z)
{
    const ExportLock lock;
    return setListenerXYZ(x, y, z, &SoundListener::setPosition);
}

// The vector is passed on as given, without being normalised here; a direction of (0, 0, 2)
// reaches SoundListener with length 2.
NR_API NRResult NRSoundListener_SetDirection(const NRVector3* direction)
{
    const ExportLock lock;
    return setListener(direction, &SoundListener::setDirection);
}

NR_API NRResult NRSoundListener_SetDirectionXYZ(float x, float y, float z)
{
    const ExportLock lock;
    return setListenerXYZ(x, y, z, &SoundListener::setDirection);
}

NR_API NRResult NRSoundListener_SetUpDirection(const NRVector3* direction)
{
    const ExportLock lock;
    return setListener(direction, &SoundListener::setUpDirection);
}

NR_API NRResult NRSoundListener_SetUpDirectionXYZ(float x, float y, float z)
{
    const ExportLock lock;
    return setListenerXYZ(x, y, z, &SoundListener::setUpDirection);
}

NR_API NRResult NRSoundListener_SetVelocity(const NRVector3* velocity)
{
    const ExportLock lock;
    return setListener(velocity, &SoundListener::setVelocity);
}

NR_API NRResult NRSoundListener_SetVelocityXYZ(float x, float y, float z)
{
    const ExportLock lock;
    return setListenerXYZ(x, y, z, &SoundListener::setVelocity);
}
