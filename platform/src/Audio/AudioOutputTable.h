#pragma once

#include "AudioOutput.h"

#include <NerovaSys/Audio/OutputRequest.h>

#include <memory>

namespace Nerova::Sys {

// The kinds of output a voice engine can open, in one table: the sound device
// (watched, so a lost device hands over to the null output), the null output
// and the offline output. An automatic request tries the device, then the
// null output.
namespace AudioOutputTable {

// Opens the output `request` names. On success `output` and `kind` say which
// one opened; on failure the status of the last one tried.
AudioResult open(const OutputRequest& request, std::unique_ptr<AudioOutput>& output, OutputKind& kind);

} // namespace AudioOutputTable

} // namespace Nerova::Sys
