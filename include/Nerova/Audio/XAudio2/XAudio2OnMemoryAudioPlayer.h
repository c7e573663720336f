// Plays a short sound decoded whole into memory, submitted as one buffer.
#pragma once

#include <Nerova/Audio/XAudio2/XAudio2AudioPlayerBase.h>

namespace Nerova {

class XAudio2OnMemoryAudioPlayer : public XAudio2AudioPlayerBase {
public:
    explicit XAudio2OnMemoryAudioPlayer(XAudio2AudioDevice* device);
    ~XAudio2OnMemoryAudioPlayer() override;

    /// Decodes the whole data now, on the calling thread.
    void initializeDecoder(AudioDecoder* decoder, bool enable3D) override;

    /// The loop values in force at play stay until the next play.
    void play() override;
    bool polling() override;

private:
    // Whether the buffer playing loops: the end is judged by what was
    // submitted, not by a loop flag set afterwards.
    bool m_submittedLoop = false;
};

} // namespace Nerova
