/*
 * Gives the version text and tests for a minimum version: the first differing number decides, and
 * equal versions pass.
 */
#include <Nerova/Version.h>

namespace Nerova {

const TChar* Version::getString() { return NR_T("0.1.0"); }

bool Version::isAtLeast(int major, int minor, int revision)
{
    if (major != Major) {
        return major < Major;
    }
    if (minor != Minor) {
        return minor < Minor;
    }
    return revision <= Revision;
}

} // namespace Nerova
