/*
 * Copies the engine's version values into variables supplied by the host, without a lock or a
 * result code. A null out pointer turns the call into a no-op.
 */
#include "NRManager.h"

#include <Nerova/Version.h>

using namespace Nerova;

NR_API void NRVersion_GetMajor(int* major)
{
    if (major) *major = Version::Major;
}

NR_API void NRVersion_GetMinor(int* minor)
{
    if (minor) *minor = Version::Minor;
}

NR_API void NRVersion_GetRevision(int* revision)
{
    if (revision) *revision = Version::Revision;
}

NR_API void NRVersion_GetString(const NRChar** version)
{
    if (version) *version = Version::getString();
}

NR_API void NRVersion_IsAtLeast(int major, int minor, int revision, NRBool* result)
{
    if (result) *result = Version::isAtLeast(major, minor, revision) ? 1 : 0;
}
