/*
 * Defines the generator's destructor out of line, with default behaviour.
 */
#include <NerovaSys/Audio/VoiceGenerator.h>

namespace Nerova::Sys {

VoiceGenerator::~VoiceGenerator() = default;

} // namespace Nerova::Sys
