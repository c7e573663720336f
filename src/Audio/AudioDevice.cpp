/*
 * Holds the default constructor of the audio device base class.
 */
#include <Nerova/Audio/AudioDevice.h>

namespace Nerova {

AudioDevice::AudioDevice() = default;

} // namespace Nerova
