/*
 * Attaches pointers to windows under names and reads them back. A property belongs to one window,
 * its name ignores ASCII case, and it disappears with the window. Lookups that find nothing return
 * null, whether the name, the window or the property is gone.
 */
#include "RecordingWindow.h"

#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowProperties.h>

namespace Nerova::Sys {
namespace {

using Testing::WindowTest;

TEST_F(WindowTest, PropertiesAreSetReplacedAndRemovedByName)
{
    WindowHandle w = create();
    int first = 1, second = 2;
    EXPECT_EQ(windowProperty(w, u"_Prop_"), nullptr);
    ASSERT_TRUE(setWindowProperty(w, u"_Prop_", &first));
    EXPECT_EQ(windowProperty(w, u"_Prop_"), &first);
    EXPECT_EQ(windowProperty(w, u"_PROP_"), &first); // names ignore ASCII case
    // The different spelling replaces the existing entry, so the later removal returns second and
    // leaves no older value behind.
    ASSERT_TRUE(setWindowProperty(w, u"_prop_", &second));
    EXPECT_EQ(windowProperty(w, u"_Prop_"), &second);
    ASSERT_TRUE(setWindowProperty(w, u"_Other_", &first));
    // Removal hands back the stored pointer; a second removal gives null.
    EXPECT_EQ(removeWindowProperty(w, u"_Prop_"), &second);
    EXPECT_EQ(windowProperty(w, u"_Prop_"), nullptr);
    EXPECT_EQ(removeWindowProperty(w, u"_Prop_"), nullptr);
    EXPECT_EQ(windowProperty(w, u"_Other_"), &first);
}

TEST_F(WindowTest, PropertiesDieWithTheirWindow)
{
    WindowHandle a = create();
    WindowHandle b = create();
    int value = 0;
    ASSERT_TRUE(setWindowProperty(a, u"_Prop_", &value));
    EXPECT_EQ(windowProperty(b, u"_Prop_"), nullptr); // one window's property only
    ASSERT_TRUE(destroyWindow(a));
    EXPECT_EQ(windowProperty(a, u"_Prop_"), nullptr);
}

TEST_F(WindowTest, HostWindowTakesNoProperty)
{
    int hostObject = 0;
    // The address of a plain variable is no window of this layer, so storing fails and nothing is
    // kept.
    EXPECT_FALSE(setWindowProperty(&hostObject, u"_Prop_", &hostObject));
    EXPECT_EQ(lastError(), SystemError::InvalidWindowHandle);
    EXPECT_EQ(windowProperty(&hostObject, u"_Prop_"), nullptr);
}

} // namespace
} // namespace Nerova::Sys
