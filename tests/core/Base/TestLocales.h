// Locales for the formatting tests, compiled from the system's locale
// sources into the build tree once (the machine may have none installed).
#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace NerovaTest {

/// Makes `name` (for example "de_DE.UTF-8") loadable by newlocale; false
/// when it cannot be built here.
inline bool prepareLocale(const std::string& name)
{
    const std::string root = std::string(NEROVA_BINARY_DIR) + "/test-locales";
    const std::string dir = root + "/" + name;
    struct stat info;
    if (stat(dir.c_str(), &info) != 0) {
        const std::string source = name.substr(0, name.find('.'));
        const std::string command =
            "mkdir -p '" + root + "' && localedef -i " + source + " -f UTF-8 '" + dir + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && stat(dir.c_str(), &info) != 0) {
            return false;
        }
    }
    setenv("LOCPATH", root.c_str(), 1);
    return true;
}

}  // namespace NerovaTest
