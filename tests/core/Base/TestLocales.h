// Locales for the formatting tests, compiled from the system's locale
// sources into the build tree once (the machine may have none installed).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace NerovaTest {

/// Makes `name` (for example "de_DE.UTF-8") loadable by newlocale; false
/// when it cannot be built here.
inline bool prepareLocale(const std::string& name)
{
    const std::string root = std::string(NEROVA_BINARY_DIR) + "/test-locales";
    const std::string dir = root + "/" + name;
    struct stat info;
    if (stat(dir.c_str(), &info) != 0) {
        // Built aside and renamed into place, so a test binary running at
        // the same time never loads a half-written locale.
        const std::string source = name.substr(0, name.find('.'));
        const std::string scratch = dir + ".part" + std::to_string(getpid());
        const std::string command = "mkdir -p '" + root + "' && localedef -i " + source + " -f UTF-8 '" +
            scratch + "' >/dev/null 2>&1";
        const bool built = std::system(command.c_str()) == 0;
        if (!built || std::rename(scratch.c_str(), dir.c_str()) != 0) {
            std::system(("rm -rf '" + scratch + "'").c_str());
        }
        if (stat(dir.c_str(), &info) != 0) {
            return false;
        }
    }
    setenv("LOCPATH", root.c_str(), 1);
    return true;
}

} // namespace NerovaTest
