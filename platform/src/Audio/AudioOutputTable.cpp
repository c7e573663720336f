/*
 * Picks an output by walking a constant table, making each entry that fits the request and keeping
 * the first one that opens. An automatic request stops at the first success, so the order of the
 * rows is the order of preference.
 */
#include "AudioOutputTable.h"

#include "FailoverAudioOutput.h"
#include "NullAudioOutput.h"
#include "OfflineAudioOutput.h"
#include "SdlAudioOutput.h"

namespace Nerova::Sys {

namespace {

struct OutputEntry {
    OutputKind kind;
    bool automatic; // tried, in table order, by an automatic request
    std::unique_ptr<AudioOutput> (*make)();
};

const OutputEntry Outputs[] = {
    {OutputKind::Device, true,
        [] {
            return std::unique_ptr<AudioOutput>(new FailoverAudioOutput(std::make_unique<SdlAudioOutput>()));
        }},
    {OutputKind::Null, true, [] { return std::unique_ptr<AudioOutput>(new NullAudioOutput()); }},
    {OutputKind::Offline, false, [] { return std::unique_ptr<AudioOutput>(new OfflineAudioOutput()); }},
};

} // namespace

AudioResult AudioOutputTable::open(
    const OutputRequest& request, std::unique_ptr<AudioOutput>& output, OutputKind& kind)
{
    // Remains the answer when no row fits the requested kind.
    AudioResult result = AudioStatus::NotAvailable;
    for (const OutputEntry& entry : Outputs) {
        if (entry.kind != request.kind && !(request.kind == OutputKind::Automatic && entry.automatic))
            continue;
        // An output that fails to open is destroyed at the end of its pass, before the next is
        // made; the caller's output and kind stay untouched.
        std::unique_ptr<AudioOutput> made = entry.make();
        result = made->open(request);
        if (audioSucceeded(result)) {
            output = std::move(made);
            kind = entry.kind;
            return result;
        }
    }
    return result;
}

} // namespace Nerova::Sys
