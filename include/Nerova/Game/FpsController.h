// The frame-rate controller the application holds: the target rate and the
// frame-time history buffers sized by it.
#pragma once

#include <Nerova/Base/NonCopyable.h>

#include <cstdint>
#include <memory>

namespace Nerova {

class FpsController : public NonCopyable {
public:
    /// 60 frames per second, started now.
    FpsController();

    /// A rate of 0 or below throws ArgumentException and changes nothing.
    void setFrameRate(int framesPerSecond);

    int getFrameRate() const { return m_frameRate; }
    /// Seconds per frame.
    float getFrameTime() const { return m_frameTime; }
    /// Entries of each history buffer (one per frame of a second).
    int getHistoryLength() const { return m_historyLength; }
    std::uint64_t getStartTick() const { return m_startTick; }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    int m_frameRate = 0;
    float m_frameTime = 0.0f;
    int m_frameCount = 0;
    int m_historyIndex = 0;
    float m_totalTime = 0.0f;
    std::unique_ptr<float[]> m_frameTimes;
    std::uint64_t m_startTick = 0;
    std::unique_ptr<float[]> m_processTimes;
    int m_historyLength = 0;
    bool m_enabled = false;
};

} // namespace Nerova
