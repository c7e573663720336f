/*
 * Owns the voice engine, its mastering voice and the 3D calculation that the players share.
 * initialize() must succeed before sounds can play; it finds the output's channels and sets up the
 * 3D calculation for them. After that, update() copies the sound listener into the form the
 * calculation takes, and players call calculateEmitter() to get their pitch and output matrix from
 * it. Positions, velocities and distances are multiplied by m_unitScale on the way.
 */
#include <Nerova/Audio/XAudio2/XAudio2AudioDevice.h>

#include <Nerova/Audio/EmitterState.h>
#include <Nerova/Audio/XAudio2/XAudio2OnMemoryAudioPlayer.h>
#include <Nerova/Audio/XAudio2/XAudio2StreamingAudioPlayer.h>
#include <Nerova/Base/ByteBuffer.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Log/Logger.h>
#include <Nerova/Text/Encoding.h>

#include <NerovaSys/Audio/DeviceDetails.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Nerova {

namespace {

Sys::SpatialVector toSpatial(const Vector3& v) { return Sys::SpatialVector{v.x, v.y, v.z}; }

// The device's texts are UTF-8; the log's wide writer takes UTF-16.
std::u16string toWide(const std::string& utf8)
{
    if (utf8.empty()) return {};
    EncodingConversionOptions options;
    ByteBuffer converted = Encoding::convert(utf8.data(), utf8.size(), Encoding::getUTF8Encoding(),
        Encoding::getUTF16Encoding(), options, nullptr);
    // The converted size is in bytes, two for each UTF-16 unit: 6 bytes give a string of length 3.
    return std::u16string(
        reinterpret_cast<const char16_t*>(converted.getConstData()), converted.getSize() / sizeof(char16_t));
}

void logDeviceDetails(const Sys::DeviceDetails& details)
{
    // The first lines go through the wide writer, the format through the
    // narrow one, in both flavours.
    const std::u16string id = toWide(details.deviceId);
    const std::u16string name = toWide(details.displayName);
    Logger::writeLine(u"    DeviceID    : %s", id.c_str());
    Logger::writeLine(u"    DisplayName : %s", name.c_str());
    Logger::writeLine(u"    Role        : %d", int(details.role));
    Logger::writeLine(u"    OutputFormat ( WAVEFORMATEX )");
    Logger::writeLine("        Format ID       : %hu", details.formatTag);
    Logger::writeLine("        Channels        : %hu", details.channels);
    Logger::writeLine("        SamplesPerSec   : %lu", details.sampleRate);
    Logger::writeLine("        AvgBytesPerSec  : %lu", details.avgBytesPerSec);
    Logger::writeLine("        BlockAlign      : %hu", details.blockAlign);
    Logger::writeLine("        BitsPerSample   : %hu", details.bitsPerSample);
    Logger::writeLine("        ExtraSize       : %hu", details.extraSize);
}

} // namespace

XAudio2AudioDevice::XAudio2AudioDevice() = default;

XAudio2AudioDevice::~XAudio2AudioDevice()
{
    // Taken down in the reverse order of initialize(): the listener first, then the mastering
    // voice before the engine that made it, and the COM apartment after everything that ran inside
    // it.
    SoundListener::clearCurrent(&m_soundListener);
    if (m_masteringVoice) {
        m_masteringVoice->destroy();
        m_masteringVoice = nullptr;
    }
    if (m_engine) {
        m_engine->stopEngine();
        m_engine.reset();
    }
    m_comApartment.reset();
    m_spatializerLoaded = false;
}

// Returns false at the first step that fails. What was made up to then stays in the members, and
// the destructor releases it.
bool XAudio2AudioDevice::initialize()
{
    // Any result of the apartment's initialisation is a success to balance.
    m_comApartment.emplace();

    // The 3D calculation must be there before anything starts: without it
    // the engine runs without PCM output.
    if (Sys::audioFailed(
            Sys::Spatializer::create(Sys::DeviceDetails::speakerMaskFor(2), SpeedOfSound, m_x3dInstance))) {
        return false;
    }
    // Set up for two channels for now, as the real speaker layout is known only once the engine
    // runs. calculateEmitter() refuses to work until this flag is set.
    m_spatializerLoaded = true;

    if (Sys::audioFailed(Sys::VoiceEngine::create(m_engine))) {
        m_engine.reset();
        return false;
    }
    if (Sys::audioFailed(m_engine->createMasteringVoice(&m_masteringVoice))) {
        m_masteringVoice = nullptr;
        return false;
    }

    Logger::writeLine("get XAudio2AudioDevice information...");
    Sys::DeviceDetails details;
    uint32_t channelMask = 0;
    if (Sys::audioFailed(m_engine->getDeviceDetails(details))) {
        // Missing details are no reason to fail: the channel count and mask are all that the steps
        // below need.
        Logger::writeLine("failed to get information.");
        // The mastering voice still knows what it plays.
        m_outputChannels = m_masteringVoice->getChannelCount();
        channelMask = m_masteringVoice->getChannelMask();
    } else {
        logDeviceDetails(details);
        m_outputChannels = details.channels;
        channelMask = details.channelMask;
    }
    // A device may report no speaker layout; one is then derived from the channel count alone.
    if (channelMask == 0) {
        channelMask = Sys::DeviceDetails::speakerMaskFor(m_outputChannels);
    }

    // Replaces the two-channel setup from above, so that the matrices fit the channels of the real
    // output.
    if (Sys::audioFailed(Sys::Spatializer::create(channelMask, SpeedOfSound, m_x3dInstance))) {
        return false;
    }

    // Until the first update() the listener looks along positive Z with positive Y up, and has no
    // cone, so it hears alike in all directions.
    m_x3dListener = Sys::SpatialListener{};
    m_x3dListener.front = {0.0f, 0.0f, 1.0f};
    m_x3dListener.top = {0.0f, 1.0f, 0.0f};
    m_x3dListener.cone = nullptr;

    // Done last, so a device that failed to initialize never becomes the source of the current
    // listener.
    SoundListener::setCurrent(&m_soundListener);
    return true;
}

AudioPlayer* XAudio2AudioDevice::createAudioPlayer(AudioStream* stream, bool enable3D, SoundPlayingMode type)
{
    // The reference is held here while initialize() runs, so a player whose stream is refused is
    // released when the exception leaves. On success detach() passes it to the caller, who must
    // release it.
    RefPtr<AudioPlayer> player;
    switch (type) {
    case SoundPlayingMode::OnMemory:
        player.reset(new XAudio2OnMemoryAudioPlayer(this));
        break;
    case SoundPlayingMode::Streaming:
        player.reset(new XAudio2StreamingAudioPlayer(this));
        break;
    default:
        NR_THROW(ArgumentException);
    }
    player->initialize(stream, enable3D);
    return player.detach();
}

void XAudio2AudioDevice::stopOutput()
{
    // The engine and its voices stay in place. Players that stop later see the closed output and
    // destroy their voices without stopping or flushing them.
    if (m_engine) {
        m_engine->closeOutput();
    }
}

void XAudio2AudioDevice::update()
{
    logOutputChange();
    // Works on a copy, so all four values below come from the same reading of the listener. The
    // directions are not scaled, since a unit of length has no meaning for them.
    const SoundListener listener = SoundListener::read(m_soundListener);
    m_x3dListener.front = toSpatial(listener.Direction);
    m_x3dListener.top = toSpatial(listener.UpDirection);
    m_x3dListener.position = toSpatial(listener.Position * m_unitScale);
    m_x3dListener.velocity = toSpatial(listener.Velocity * m_unitScale);
}

void XAudio2AudioDevice::logOutputChange()
{
    // The engine carries on by itself when its device goes away; the log
    // says when the mix left the device and when it came back.
    if (!m_engine) {
        return;
    }
    // The engine plays to another kind of output than the one it was set to for as long as the
    // device is gone. Comparing with m_deviceLost logs each change once and not on every update().
    const bool lost = m_engine->getPlayingOutputKind() != m_engine->getOutputKind();
    if (lost == m_deviceLost) {
        return;
    }
    m_deviceLost = lost;
    Logger::writeLine(lost ? "the audio device was lost: sounds go on, silent, at real-time pace"
                           : "the audio device is back: sounds play on the default device again");
}

void XAudio2AudioDevice::setMetreUnitDistance(float distance)
{
    // A zero or negative unit would make every distance infinite or mirrored.
    if (!(distance > 0.0f) || !std::isfinite(distance)) {
        return;
    }
    // With 100 units to the metre the scale is 0.01, and a position of 250 becomes 2.5 metres.
    m_unitScale = 1.0f / distance;
}

void XAudio2AudioDevice::setListenerState(const Vector3& position, const Vector3& front)
{
    // Holds only until the next update(), which writes both values again from the sound listener.
    m_x3dListener.position = toSpatial(position);
    m_x3dListener.front = toSpatial(Vector3::normalize(front));
}

// Fills the emitter's DSP settings for the current listener. On false they must not be used, and
// the player leaves its voice as it was last placed.
bool XAudio2AudioDevice::calculateEmitter(EmitterState* state)
{
    if (!state || !m_spatializerLoaded) {
        return false;
    }
    state->emitter.position = toSpatial(state->position * m_unitScale);
    state->emitter.velocity = toSpatial(state->velocity * m_unitScale);
    // The maximum distance is scaled like the positions, so the falloff keeps its shape whatever
    // the unit: at 100 units to the metre, 1000 becomes 10.
    state->emitter.curveDistanceScaler = state->maxDistance * m_unitScale;
    // Limited to the most channels an EmitterState allows, even when the output has more. The
    // player passes this same count on with the matrix.
    state->dspSettings.destinationChannelCount = std::min(m_outputChannels, EmitterState::MaxOutputChannels);
    return !Sys::audioFailed(m_x3dInstance.calculate(m_x3dListener, state->emitter,
        Sys::SpatialFlags::Matrix | Sys::SpatialFlags::LowPassDirect | Sys::SpatialFlags::LowPassReverb |
            Sys::SpatialFlags::Reverb | Sys::SpatialFlags::Doppler,
        state->dspSettings));
}

} // namespace Nerova
