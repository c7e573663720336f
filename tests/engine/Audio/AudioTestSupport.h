// A manager on the voice engine's offline output, without its polling
// thread: a test runs each pass itself and renders the 10 ms that follow,
// so what it hears is decided by the passes, never by the clock.
#pragma once

#include "support/AudioFixtures.h"

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Audio/AudioManagerTestHooks.h>
#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Audio/GameAudio.h>
#include <Nerova/Audio/Sound.h>
#include <Nerova/Base/Common.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/FileManager.h>
#include <Nerova/IO/MemoryStream.h>

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace Nerova::AudioTests {

using Fixtures::Bytes;
using Fixtures::Signal;

constexpr std::uint32_t Rate = 48000;
/// One polling period, in frames of the output.
constexpr std::uint32_t PassFrames = Rate / 100;
constexpr float PassSeconds = 0.01f;

/// ASCII text in the build's character type.
inline std::basic_string<TChar> toText(const std::string& text)
{
    return std::basic_string<TChar>(text.begin(), text.end());
}

class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Offline, Rate, 2});
        char pattern[] = "/tmp/nerova-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
        m_fileManager = new FileManager();
        startManager();
    }

    /// A manager over the fixture's file manager, without its polling thread.
    void startManager()
    {
        AudioManagerSettings settings;
        settings.fileManager = m_fileManager;
        m_manager = AudioManagerTestHooks::createWithoutPollingThread(settings);
    }

    void TearDown() override
    {
        finalizeManager();
        if (m_fileManager) {
            m_fileManager->release();
        }
        std::filesystem::remove_all(m_directory);
        Sys::AudioTestHooks::clearOutputPreference();
    }

    void finalizeManager()
    {
        if (m_manager) {
            m_manager->finalize();
            m_manager->release();
            m_manager = nullptr;
        }
    }

    GameAudio& gameAudio() { return *m_manager->getGameAudio(); }

    /// Writes a file into the test's directory; answers its path.
    std::basic_string<TChar> writeFile(const std::string& name, const Bytes& bytes)
    {
        const std::string path = m_directory + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return toText(path);
    }

    /// A Sound over a copy of the bytes, loaded and with its player.
    Sound* memorySound(const Bytes& bytes, bool async = false)
    {
        auto* source = new MemoryStream(bytes.data(), bytes.size(), true);
        Sound* sound = Sound::createFromStream(source, async);
        source->release();
        return sound;
    }

    /// Runs passes of 10 ms, each followed by its 10 ms of sound.
    Signal run(double seconds)
    {
        Signal out;
        out.channels = 2;
        out.rate = Rate;
        const int passes = static_cast<int>(seconds * 100.0 + 0.5);
        std::vector<float> block(PassFrames * 2);
        for (int i = 0; i < passes; ++i) {
            AudioManagerTestHooks::runPollingPass(m_manager, PassSeconds);
            if (!AudioManagerTestHooks::renderOffline(m_manager, block.data(), PassFrames)) {
                std::fill(block.begin(), block.end(), 0.0f);
            }
            out.samples.insert(out.samples.end(), block.begin(), block.end());
        }
        return out;
    }

    /// Passes without sound until the stream's load on the I/O thread has
    /// ended (loaded or failed).
    void waitUntilLoaded(Sound* sound)
    {
        AudioStream* stream = sound->getAudioStream();
        for (int i = 0; i < 2000; ++i) {
            try {
                if (stream->checkLoaded()) {
                    return;
                }
            } catch (const Exception&) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "the load did not end";
    }

    std::string m_directory;
    FileManager* m_fileManager = nullptr;
    AudioManagerImpl* m_manager = nullptr;
};

/// Frames [from, to) of one channel.
inline std::vector<float> slice(const Signal& signal, uint16_t channel, double fromSeconds, double toSeconds)
{
    std::vector<float> all = signal.channel(channel);
    const size_t from = std::min(all.size(), static_cast<size_t>(fromSeconds * signal.rate));
    const size_t to = std::min(all.size(), static_cast<size_t>(toSeconds * signal.rate));
    return std::vector<float>(all.begin() + static_cast<std::ptrdiff_t>(from),
        all.begin() + static_cast<std::ptrdiff_t>(std::max(from, to)));
}

inline Bytes toneWave(double frequency, double seconds, double amplitude = 0.5, uint16_t channels = 1)
{
    return Fixtures::makeWave(Fixtures::sine(frequency, seconds, Rate, channels, amplitude));
}

} // namespace Nerova::AudioTests
