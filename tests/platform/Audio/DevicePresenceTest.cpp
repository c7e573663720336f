/*
 * Checks how the presence of a sound device is judged, first on a fake machine under a temporary
 * folder, then on the real process environment. The fixture aims the paths of a Machine into that
 * folder, a test creates the files it wants there, and deviceMayExist gives its verdict on the
 * result.
 */
#include "support/EnvironmentScope.h"

#include <NerovaSys/Audio/DevicePresence.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace Nerova::Sys;

namespace {

namespace fs = std::filesystem;

// A machine laid out under a folder of its own: what the kernel lists, which
// device nodes and which sound-server sockets are there.
class FakeMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/nerova-machine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        // These are only names; nothing exists at them until write is called, so a fresh machine
        // shows no sign of sound.
        m_machine.asoundCards = m_root + "/proc/asound/cards";
        m_machine.soundDevices = m_root + "/dev/snd";
        m_machine.ossDevice = m_root + "/dev/dsp";
        m_machine.runtimeDir = m_root + "/run/user/1000";
        m_machine.systemServerDir = m_root + "/run/pulse";
    }
    void TearDown() override { fs::remove_all(m_root); }

    void write(const std::string& path, const std::string& text = "")
    {
        // An ofstream does not create missing folders. The result is an ordinary file, even where
        // it stands for a device node or a socket.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
    }

    std::string m_root;
    DevicePresence::Machine m_machine;
};

TEST_F(FakeMachine, NothingAtAllMeansNoDevice) { EXPECT_FALSE(DevicePresence::deviceMayExist(m_machine)); }

TEST_F(FakeMachine, EachSignOfASoundDeviceIsEnough)
{
    struct Case {
        const char* what;
        std::string path; // relative to the machine's root; empty: none
        std::string text;
        bool serverNamed;
        bool driverChosen;
        bool device;
    };
    // Three cases write the same card list with different text, so its content has to decide, not
    // its existence.
    const Case cases[] = {
        {"the kernel lists a card", "proc/asound/cards", " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n",
            false, false, true},
        {"the kernel says there is none", "proc/asound/cards", "--- no soundcards ---\n", false, false,
            false},
        {"an empty card list", "proc/asound/cards", "\n", false, false, false},
        {"a card's control node", "dev/snd/controlC0", "", false, false, true},
        {"only the timer and the sequencer", "dev/snd/timer", "", false, false, false},
        {"an OSS device", "dev/dsp", "", false, false, true},
        {"a PulseAudio socket", "run/user/1000/pulse/native", "", false, false, true},
        {"a PipeWire socket", "run/user/1000/pipewire-0", "", false, false, true},
        {"a system-wide sound server", "run/pulse/native", "", false, false, true},
        {"a named remote sound server", "", "", true, false, true},
        {"a driver chosen for SDL", "", "", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty root: a controlC0 left from the fourth case would turn the
        // timer case true. The framework's own SetUp and TearDown still bracket the whole loop.
        TearDown();
        SetUp();
        if (!c.path.empty()) write(m_root + "/" + c.path, c.text);
        // A case holds one path, so the sequencer node is added here.
        if (c.path == "dev/snd/timer") write(m_root + "/dev/snd/seq");
        // SetUp leaves both flags alone, so every case sets them; otherwise the remote server's
        // true would carry into the next case.
        m_machine.serverNamed = c.serverNamed;
        m_machine.driverChosen = c.driverChosen;
        EXPECT_EQ(DevicePresence::deviceMayExist(m_machine), c.device);
    }
}

TEST(DevicePresence, AChosenSdlDriverIsAlwaysAskedFor)
{
    // A driver named explicitly (the disk writer, a dummy device) is tried
    // whatever the machine has.
    Nerova::Fixtures::EnvironmentScope driver("SDL_AUDIODRIVER", "disk");
    EXPECT_TRUE(DevicePresence::current().driverChosen);
    EXPECT_TRUE(DevicePresence::deviceMayExist());
}

} // namespace
