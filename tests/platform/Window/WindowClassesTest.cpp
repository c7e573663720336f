/*
 * Registers and unregisters window classes and checks the error left behind by each refusal. Names
 * are matched without regard to case, and a class stays registered while a window of it is open.
 * Tests that need no window build their descriptions with a small helper and remove what they
 * register; the others use the fixture's class.
 */
#include "RecordingWindow.h"

#include <NerovaSys/Window/SystemErrors.h>

namespace Nerova::Sys {
namespace {

using Testing::RecordingWindow;
using Testing::WindowTest;

// Fills in a valid description, so a test can spoil one field and know that this field causes the
// refusal.
WindowClassDesc classNamed(std::u16string_view name)
{
    WindowClassDesc desc;
    desc.procedure = &RecordingWindow::procedure;
    desc.module = moduleHandle();
    desc.name = name;
    return desc;
}

TEST(WindowClasses, DuplicateNameIsRefusedWithClassAlreadyExists)
{
    ASSERT_NE(registerWindowClass(classNamed(u"_Dup_")), 0);
    for (std::u16string_view again : {u"_Dup_", u"_DUP_", u"_dup_"}) {
        // Resetting the error first proves that this very attempt set it, and not the previous
        // round.
        setLastError(SystemError::Success);
        EXPECT_EQ(registerWindowClass(classNamed(again)), 0);
        EXPECT_EQ(lastError(), SystemError::ClassAlreadyExists);
    }
    // Removal ignores case as well: "_dup_" removes the class registered as "_Dup_".
    EXPECT_TRUE(unregisterWindowClass(u"_dup_", moduleHandle()));
    EXPECT_FALSE(isWindowClassRegistered(u"_Dup_"));
    // Once removed, the name can be registered again.
    EXPECT_NE(registerWindowClass(classNamed(u"_Dup_")), 0);
    EXPECT_TRUE(unregisterWindowClass(u"_Dup_", moduleHandle()));
}

TEST(WindowClasses, InvalidRegistrationsFail)
{
    WindowClassDesc noProcedure = classNamed(u"_NoProc_");
    noProcedure.procedure = nullptr;
    const WindowClassDesc noName = classNamed(u"");
    for (const WindowClassDesc& desc : {noProcedure, noName}) {
        EXPECT_EQ(registerWindowClass(desc), 0);
        EXPECT_EQ(lastError(), SystemError::InvalidParameter);
    }
    // A refused registration leaves no entry behind.
    EXPECT_FALSE(isWindowClassRegistered(u"_NoProc_"));
}

TEST(WindowClasses, UnregisterUnknownClassFails)
{
    EXPECT_FALSE(unregisterWindowClass(u"_NeverRegistered_", moduleHandle()));
    EXPECT_EQ(lastError(), SystemError::ClassDoesNotExist);
}

TEST_F(WindowTest, ClassWithOpenWindowCannotBeUnregistered)
{
    WindowHandle w = create();
    ASSERT_NE(w, nullptr);
    // The refusal changes nothing: the class is still registered and the window still open.
    EXPECT_FALSE(unregisterWindowClass(m_className, moduleHandle()));
    EXPECT_EQ(lastError(), SystemError::ClassHasWindows);
    EXPECT_TRUE(isWindowClassRegistered(m_className));
    EXPECT_TRUE(destroyWindow(w)); // TearDown then unregisters it
}

TEST_F(WindowTest, WindowOfUnknownClassIsNotCreated)
{
    WindowCreateDesc desc;
    // Nothing registers this name, so creation stops with a null handle.
    desc.className = u"_NoSuchClass_";
    EXPECT_EQ(createWindow(desc), nullptr);
    EXPECT_EQ(lastError(), SystemError::CannotFindWindowClass);
}

} // namespace
} // namespace Nerova::Sys
