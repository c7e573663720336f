#include "SdlAudioOutput.h"

#include <NerovaSys/Audio/Voice.h>

#include <SDL.h>

#include <cstring>

namespace Nerova::Sys {

SdlAudioOutput::~SdlAudioOutput() { close(); }

AudioResult SdlAudioOutput::open(const OutputRequest&)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return AudioStatus::NotAvailable;
    subsystem_ = true;

    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SdlAudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ != 0 && have.channels > Voice::MaxOutputChannels) {
        // The mixer's matrices stop at eight speakers: ask for stereo, which
        // every device can down- or up-mix.
        SDL_CloseAudioDevice(device_);
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (device_ == 0) {
        close();
        return AudioStatus::NotAvailable;
    }
    format_.sampleRate = uint32_t(have.freq);
    format_.channels = have.channels;
    const char* driver = SDL_GetCurrentAudioDriver();
    const char* name = SDL_GetAudioDeviceName(0, 0);
    format_.deviceId = std::string("sdl:") + (driver ? driver : "default");
    format_.displayName = name ? name : "Default audio device";
    return AudioStatus::Ok;
}

AudioResult SdlAudioOutput::start(AudioRenderer& renderer)
{
    if (device_ == 0) return AudioStatus::InvalidCall;
    SDL_LockAudioDevice(device_);
    renderer_ = &renderer;
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
    return AudioStatus::Ok;
}

void SdlAudioOutput::stop()
{
    if (device_ == 0) return;
    SDL_PauseAudioDevice(device_, 1);
    // Once the device lock is ours no callback runs, and none will find a
    // renderer after it.
    SDL_LockAudioDevice(device_);
    renderer_ = nullptr;
    SDL_UnlockAudioDevice(device_);
}

void SdlAudioOutput::close()
{
    if (device_ != 0) {
        stop();
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

void SdlAudioOutput::callback(void* self, uint8_t* stream, int bytes)
{
    auto* output = static_cast<SdlAudioOutput*>(self);
    const uint32_t frames = uint32_t(bytes) / (sizeof(float) * output->format_.channels);
    if (output->renderer_)
        output->renderer_->render(reinterpret_cast<float*>(stream), frames);
    else
        std::memset(stream, 0, size_t(bytes));
}

} // namespace Nerova::Sys
