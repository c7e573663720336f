/*
 * Drives the key state table, the mouse capture and the cursor display counter directly, without
 * real input. Key tests press and release keys through setKeyDown and read them back through
 * keyState. The capture test uses the fixture's windows, while the others need no window. This
 * state outlives a single call, so the tests put back what they change.
 */
#include "RecordingWindow.h"

#include <NerovaSys/Window/InputState.h>

namespace Nerova::Sys {
namespace {

using Testing::WindowTest;

// keyState marks a held key by a negative value, so the sign is tested and not the whole number.
bool down(int key) { return keyState(key) < 0; }

struct ModifierCase {
    int pressed; // the key an input back end reports
    int generic; // the key a window procedure asks about
};

TEST(KeyState, SideKeysHoldTheirGenericModifier)
{
    for (const ModifierCase& c : {ModifierCase{VirtualKey::LeftShift, VirtualKey::Shift},
             ModifierCase{VirtualKey::RightShift, VirtualKey::Shift},
             ModifierCase{VirtualKey::LeftControl, VirtualKey::Control},
             ModifierCase{VirtualKey::RightControl, VirtualKey::Control},
             ModifierCase{VirtualKey::LeftAlt, VirtualKey::Alt},
             ModifierCase{VirtualKey::RightAlt, VirtualKey::Alt},
             ModifierCase{VirtualKey::Shift, VirtualKey::Shift}}) {
        // Clears what the previous row pressed, so the generic key can only be down because of
        // this row's key.
        releaseAllKeys();
        EXPECT_FALSE(down(c.generic));
        setKeyDown(c.pressed, true);
        EXPECT_TRUE(down(c.generic)) << c.pressed;
        EXPECT_TRUE(down(c.pressed));
        setKeyDown(c.pressed, false);
        EXPECT_FALSE(down(c.generic));
    }
    // The modifiers are independent of one another.
    setKeyDown(VirtualKey::LeftShift, true);
    EXPECT_FALSE(down(VirtualKey::Control));
    EXPECT_FALSE(down(VirtualKey::Alt));
    releaseAllKeys();
    EXPECT_FALSE(down(VirtualKey::Shift));
}

TEST(KeyState, KeysOutsideTheRangeAreNeverDown)
{
    // 0 and 256 are the nearest values outside 1 to 255; setting them is ignored without an error.
    for (int key : {-1, 0, 256, 100000}) {
        setKeyDown(key, true);
        EXPECT_EQ(keyState(key), 0);
    }
}

TEST_F(WindowTest, CaptureMovesBetweenWindowsAndEndsWithItsWindow)
{
    WindowHandle a = create();
    WindowHandle b = create();
    // Its address serves as a handle that createWindow never returned.
    int hostObject = 0;
    ASSERT_EQ(captureWindow(), nullptr);
    EXPECT_EQ(setCapture(a), nullptr);
    EXPECT_EQ(setCapture(b), a);
    EXPECT_EQ(captureWindow(), b);
    EXPECT_TRUE(releaseCapture());
    EXPECT_FALSE(releaseCapture());
    // A host window may capture the mouse too.
    setCapture(&hostObject);
    EXPECT_EQ(captureWindow(), &hostObject);
    setCapture(a);
    // Destroying the window that holds the capture also ends the capture.
    destroyWindow(a);
    EXPECT_EQ(captureWindow(), nullptr);
}

TEST(Cursor, DisplayCounterBalances)
{
    // With a start of 0 the counter runs -1, -2, -1, 0: hiding subtracts one and showing adds one.
    const int start = cursorDisplayCount();
    EXPECT_EQ(showCursor(false), start - 1);
    EXPECT_EQ(showCursor(false), start - 2);
    EXPECT_EQ(showCursor(true), start - 1);
    EXPECT_EQ(showCursor(true), start);
    EXPECT_EQ(cursorDisplayCount(), 0); // the cursor starts shown, at 0
}

} // namespace
} // namespace Nerova::Sys
