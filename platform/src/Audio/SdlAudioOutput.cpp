#include "SdlAudioOutput.h"

#include <NerovaSys/Audio/DevicePresence.h>

#include <NerovaSys/Audio/AudioTestHooks.h>

#include <SDL.h>

#include <chrono>
#include <cstring>

namespace Nerova::Sys {

namespace {

// A device that has taken nothing for this long while started has gone away
// without saying so (a driver that stops calling back). Far above any
// callback period, so a busy machine is not taken for a lost device.
constexpr int64_t StallLimitNs = 500'000'000;

// About 10 ms of frames, a power of two as SDL prefers.
uint16_t bufferFramesFor(uint32_t sampleRate)
{
    uint32_t frames = 64;
    while (frames < sampleRate / 100 && frames < 4096) frames *= 2;
    return uint16_t(frames);
}

} // namespace

SdlAudioOutput::~SdlAudioOutput() { close(); }

AudioResult SdlAudioOutput::open(const OutputRequest& request)
{
    if (AudioResult result = checkRequestedFormat(request); audioFailed(result)) return result;
    // Nothing to ask for on a machine without any sound device, and asking
    // would print the sound libraries' complaints on the terminal.
    if (AudioTestHooks::deviceLost() || !DevicePresence::deviceMayExist()) return AudioStatus::NotAvailable;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return AudioStatus::NotAvailable;
    m_subsystem = true;

    SDL_AudioSpec want{};
    want.freq = int(request.sampleRate);
    want.format = AUDIO_F32SYS;
    want.channels = uint8_t(request.channels);
    want.samples = bufferFramesFor(request.sampleRate);
    want.callback = &SdlAudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No name: the system's default device, followed by SDL when the default
    // changes. No changes allowed: SDL converts to the device's own format.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        close();
        return AudioStatus::NotAvailable;
    }
    m_format.sampleRate = request.sampleRate;
    m_format.channels = request.channels;
    const char* driver = SDL_GetCurrentAudioDriver();
    m_format.deviceId = std::string("sdl:") + (driver ? driver : "default");
    m_format.displayName = "Default audio device";
    char* name = nullptr;
    SDL_AudioSpec deviceSpec{};
    if (SDL_GetDefaultAudioInfo(&name, &deviceSpec, 0) == 0 && name) {
        m_format.displayName = name;
    }
    SDL_free(name);
    return AudioStatus::Ok;
}

AudioResult SdlAudioOutput::reset(const OutputRequest& request)
{
    close();
    return open(request);
}

AudioResult SdlAudioOutput::start(AudioRenderer& renderer)
{
    if (m_device == 0) return AudioStatus::InvalidCall;
    SDL_LockAudioDevice(m_device);
    m_renderer = &renderer;
    SDL_UnlockAudioDevice(m_device);
    m_lastPull = 0;
    m_startedAt = now();
    SDL_PauseAudioDevice(m_device, 0);
    return AudioStatus::Ok;
}

void SdlAudioOutput::stop()
{
    if (m_device == 0) return;
    m_startedAt = 0;
    SDL_PauseAudioDevice(m_device, 1);
    // Once the device lock is ours no callback runs, and none will find a
    // renderer after it.
    SDL_LockAudioDevice(m_device);
    m_renderer = nullptr;
    SDL_UnlockAudioDevice(m_device);
}

bool SdlAudioOutput::lost() const
{
    if (m_device == 0) return false;
    if (AudioTestHooks::deviceLost() || SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED) return true;
    const int64_t started = m_startedAt.load();
    if (started == 0) return false;
    const int64_t pulled = m_lastPull.load();
    return now() - (pulled > started ? pulled : started) > StallLimitNs;
}

void SdlAudioOutput::releaseThreadState() { SDL_TLSCleanup(); }

void SdlAudioOutput::close()
{
    if (m_device != 0) {
        stop();
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystem = false;
    }
}

int64_t SdlAudioOutput::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SdlAudioOutput::callback(void* self, uint8_t* stream, int bytes)
{
    auto* output = static_cast<SdlAudioOutput*>(self);
    const uint32_t frames = uint32_t(bytes) / (sizeof(float) * output->m_format.channels);
    // A lost device takes nothing more from the mix.
    if (output->m_renderer && !AudioTestHooks::deviceLost()) {
        output->m_renderer->render(reinterpret_cast<float*>(stream), frames);
        output->m_lastPull = now();
    } else {
        std::memset(stream, 0, size_t(bytes));
    }
}

} // namespace Nerova::Sys
