#pragma once

#include <string>

namespace Nerova::Sys {

// Whether a sound device can be there at all. Asking the sound libraries for
// a device on a machine that has no sound card and no sound server (build
// machines, servers, containers) only makes them print their failures on the
// terminal, so the engine goes straight to the null output there.
class DevicePresence {
public:
    // What the answer is made from; `current()` reads the running machine.
    struct Machine {
        std::string asoundCards = "/proc/asound/cards"; // the kernel's list of cards
        std::string soundDevices = "/dev/snd"; // their device nodes
        std::string ossDevice = "/dev/dsp";
        std::string runtimeDir; // where a user's sound server listens
        std::string systemServerDir = "/run/pulse"; // a system-wide sound server
        bool serverNamed = false; // a remote sound server is configured
        bool driverChosen = false; // the user chose SDL's driver: always ask
    };
    static Machine current();

    // False only when no card, no sound server and no chosen driver can be
    // found: then no device can open.
    static bool deviceMayExist(const Machine& machine);
    static bool deviceMayExist() { return deviceMayExist(current()); }
};

} // namespace Nerova::Sys
