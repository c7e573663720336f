/*
 * Forwards each vector a setter receives to one shared current listener, and hands out copies of a
 * listener. Setters, registration and reads all take the same lock, so setCurrent must come first
 * for a written value to land.
 */
#include <Nerova/Audio/SoundListener.h>

#include <mutex>

namespace Nerova {

namespace {

// Host threads write the listener while the polling thread reads it; one
// small lock keeps every vector whole.
std::mutex& listenerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Not owned here; null makes the setters drop their values.
SoundListener* g_currentListener = nullptr;

template <Vector3 SoundListener::*Field>
void writeCurrent(const Vector3& value)
{
    std::lock_guard<std::mutex> lock(listenerMutex());
    if (g_currentListener) {
        g_currentListener->*Field = value;
    }
}

} // namespace

void SoundListener::setPosition(const Vector3& value) { writeCurrent<&SoundListener::Position>(value); }
void SoundListener::setDirection(const Vector3& value) { writeCurrent<&SoundListener::Direction>(value); }
void SoundListener::setUpDirection(const Vector3& value) { writeCurrent<&SoundListener::UpDirection>(value); }
void SoundListener::setVelocity(const Vector3& value) { writeCurrent<&SoundListener::Velocity>(value); }

void SoundListener::setCurrent(SoundListener* listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex());
    g_currentListener = listener;
}

// A late clear cannot remove a successor: after setCurrent(A) and setCurrent(B), clearing A leaves
// B registered.
void SoundListener::clearCurrent(const SoundListener* listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex());
    if (g_currentListener == listener) {
        g_currentListener = nullptr;
    }
}

SoundListener SoundListener::read(const SoundListener& listener)
{
    std::lock_guard<std::mutex> lock(listenerMutex());
    // The copy is finished before the lock is released.
    return listener;
}

} // namespace Nerova
