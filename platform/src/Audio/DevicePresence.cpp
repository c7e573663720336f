/*
 * Judges from environment variables and the file system, without opening a device, whether sound
 * output could exist. current gathers the settings into a Machine and deviceMayExist tests them,
 * so the decision can also be run on a Machine filled in by hand. One positive sign is enough for
 * a yes.
 */
#include <NerovaSys/Audio/DevicePresence.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace Nerova::Sys {

namespace {

namespace fs = std::filesystem;

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset.
    return value && *value;
}

bool exists(const std::string& path)
{
    std::error_code error;
    // The error_code overload reports a path that cannot be examined as absent instead of
    // throwing.
    return !path.empty() && fs::exists(path, error);
}

// The kernel lists one card per entry and says so in words when there is none.
bool listsACard(const std::string& cardsFile)
{
    std::ifstream in(cardsFile);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("no soundcards") != std::string::npos) return false;
    return text.find_first_not_of(" \t\r\n") != std::string::npos;
}

// A card has a control node (controlC0, controlC1...); a folder holding only
// the timer or the sequencer has none.
bool holdsACardNode(const std::string& folder)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return false;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (std::string_view(name).substr(0, 8) == "controlC") return true;
    }
    return false;
}

bool holdsAServerSocket(const std::string& folder)
{
    // Without this, an empty folder would turn into "/pulse/native", a lookup from the file system
    // root.
    if (folder.empty()) return false;
    for (const char* socket : {"pulse/native", "pipewire-0"})
        if (exists(folder + "/" + socket)) return true;
    return false;
}

} // namespace

DevicePresence::Machine DevicePresence::current()
{
    Machine machine;
    // Without a runtime folder in the environment, the path is built from the user id, such as
    // /run/user/1000 for id 1000.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        machine.runtimeDir = runtime;
    else
        machine.runtimeDir = "/run/user/" + std::to_string(getuid());
    machine.serverNamed = isSet("PULSE_SERVER") || isSet("PIPEWIRE_REMOTE");
    machine.driverChosen = isSet("SDL_AUDIODRIVER");
    return machine;
}

bool DevicePresence::deviceMayExist(const Machine& machine)
{
    // An explicit setting decides before any file is looked at, since a named server may run on
    // another machine and leave no trace here.
    if (machine.driverChosen || machine.serverNamed) return true;
    if (listsACard(machine.asoundCards) || holdsACardNode(machine.soundDevices)) return true;
    if (exists(machine.ossDevice)) return true;
    return holdsAServerSocket(machine.runtimeDir) || exists(machine.systemServerDir + "/native");
}

} // namespace Nerova::Sys
