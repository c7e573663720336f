// The 3D listener of the audio device. Without an initialised audio engine
// the values have nowhere to go and the calls do nothing.
#include "NRManager.h"

#include <Nerova/Audio/SoundListener.h>
#include <Nerova/Math/Vector3.h>

using namespace Nerova;

namespace {

template <typename Set>
NRResult setListener(const NRVector3* value, Set set)
{
    if (!value) {
        return NR_ERROR_ARGUMENT;
    }
    return guarded([&] {
        set(Vector3(value->X, value->Y, value->Z));
        return NR_OK;
    });
}

}  // namespace

NR_API NRResult NRSoundListener_SetPosition(const NRVector3* position)
{
    return setListener(position, [](const Vector3& v) { SoundListener::setPosition(v); });
}

NR_API NRResult NRSoundListener_SetPositionXYZ(float x, float y, float z)
{
    const NRVector3 v{x, y, z};
    return NRSoundListener_SetPosition(&v);
}

NR_API NRResult NRSoundListener_SetDirection(const NRVector3* direction)
{
    return setListener(direction, [](const Vector3& v) { SoundListener::setDirection(v); });
}

NR_API NRResult NRSoundListener_SetDirectionXYZ(float x, float y, float z)
{
    const NRVector3 v{x, y, z};
    return NRSoundListener_SetDirection(&v);
}

NR_API NRResult NRSoundListener_SetUpDirection(const NRVector3* direction)
{
    return setListener(direction, [](const Vector3& v) { SoundListener::setUpDirection(v); });
}

NR_API NRResult NRSoundListener_SetUpDirectionXYZ(float x, float y, float z)
{
    const NRVector3 v{x, y, z};
    return NRSoundListener_SetUpDirection(&v);
}

NR_API NRResult NRSoundListener_SetVelocity(const NRVector3* velocity)
{
    return setListener(velocity, [](const Vector3& v) { SoundListener::setVelocity(v); });
}

NR_API NRResult NRSoundListener_SetVelocityXYZ(float x, float y, float z)
{
    const NRVector3 v{x, y, z};
    return NRSoundListener_SetVelocity(&v);
}
