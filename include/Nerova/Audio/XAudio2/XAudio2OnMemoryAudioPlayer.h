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

    void setVolume(float volume) override;
    void setPitch(float pitch) override;
    uint64_t getPlayedSamples() const override;
    /// The loop values in force at play stay until the next play.
    void play() override;
    void stop() override;
    void pause(bool pause) override;
    bool polling() override;
    Sys::SourceVoice* getSourceVoice() const override { return m_voice; }

private:
    Sys::SourceVoice* m_voice = nullptr;
    // Whether the buffer playing loops: the end is judged by what was
    // submitted, not by a loop flag set afterwards.
    bool m_submittedLoop = false;
};

}  // namespace Nerova
