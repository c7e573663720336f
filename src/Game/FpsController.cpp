/*
 * Holds the target frame rate with two histories, frame times and process times, each as long as
 * the number of frames in one second. The constructor starts at 60; every accepted rate change
 * replaces both histories and resets the count and index.
 */
#include <Nerova/Game/FpsController.h>

#include <Nerova/Base/Environment.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>

namespace Nerova {

namespace {

std::unique_ptr<float[]> newHistory(int entries)
{
    // The trailing parentheses zero the array, so entries not yet written read as 0.
    return std::unique_ptr<float[]>(new (MemoryFlag::Engine) float[static_cast<std::size_t>(entries)]());
}

} // namespace

FpsController::FpsController() : m_startTick(Environment::getTickCount()) { setFrameRate(60); }

void FpsController::setFrameRate(int framesPerSecond)
{
    VerifyArgument(framesPerSecond > 0, __FILE__, __LINE__);
    // Allocate first, so a failure leaves the controller as it was.
    std::unique_ptr<float[]> frameTimes = newHistory(framesPerSecond);
    std::unique_ptr<float[]> processTimes = newHistory(framesPerSecond);

    m_frameRate = framesPerSecond;
    // In seconds: a rate of 60 gives about 0.0167.
    m_frameTime = 1.0f / static_cast<float>(framesPerSecond);
    m_frameCount = 0;
    m_frameTimes = std::move(frameTimes);
    m_processTimes = std::move(processTimes);
    m_historyLength = framesPerSecond;
    m_historyIndex = 0;
}

} // namespace Nerova
