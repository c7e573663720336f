/*
 * Defines the sink's defaulted destructor out of line, in one place.
 */
#include <NerovaSys/Midi/MidiEventSink.h>

namespace Nerova::Sys {

MidiEventSink::~MidiEventSink() = default;

} // namespace Nerova::Sys
