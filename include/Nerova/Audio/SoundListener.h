// The one 3D listener of the engine: where the player's ears are, where they
// face and how fast they move. Every audio device holds one; the static
// setters reach the listener of the PCM device that is playing.
#pragma once

#include <Nerova/Math/Vector3.h>

namespace Nerova {

struct SoundListener {
    /// Position in the engine's distance unit.
    Vector3 Position{0.0f, 0.0f, 0.0f};
    /// Front direction; stored as given, not normalised.
    Vector3 Direction{0.0f, 0.0f, 1.0f};
    Vector3 UpDirection{0.0f, 1.0f, 0.0f};
    /// Distance units per second.
    Vector3 Velocity{0.0f, 0.0f, 0.0f};

    /// Write one field of the current PCM device's listener; without one they
    /// do nothing. The value reaches the 3D calculation at the device's next
    /// update.
    static void setPosition(const Vector3& value);
    static void setDirection(const Vector3& value);
    static void setUpDirection(const Vector3& value);
    static void setVelocity(const Vector3& value);

    /// Makes `listener` the one the static setters write (null: none). The
    /// PCM device registers its own while it is running.
    static void setCurrent(SoundListener* listener);
    /// Clears the current listener when it is `listener`.
    static void clearCurrent(const SoundListener* listener);
    /// A copy of `listener` taken under the lock the setters write under, so
    /// that a reader never sees a vector half written by a host thread.
    static SoundListener read(const SoundListener& listener);
};

} // namespace Nerova
