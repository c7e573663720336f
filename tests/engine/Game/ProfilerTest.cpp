/*
 * Checks the profiler's built-in groups and sections, the limit derived from a base frame rate,
 * and the frame rate rules of the FPS controller. The profiler is one shared instance, so what a
 * test sets there stays set for later tests in the same process, while each controller is local.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Game/FpsController.h>
#include <Nerova/Game/Profiler.h>

#include <gtest/gtest.h>

#include <string>

using namespace Nerova;

namespace {

std::basic_string<TChar> text(const String& s) { return s.getCStr(); }

} // namespace

TEST(Profiler, LibraryRegistrationsExistAfterLoad)
{
    const Profiler& profiler = Profiler::getInstance();
    // Further groups may be registered, but the two read below must exist.
    ASSERT_GE(profiler.getGroups().getCount(), 2);
    EXPECT_EQ(Profiler::MainGroup, 0);
    EXPECT_EQ(Profiler::RenderingGroup, 1);
    EXPECT_EQ(Profiler::UpdateSection, 0);
    EXPECT_EQ(Profiler::PrepareRenderingSection, 1);
    EXPECT_EQ(Profiler::GuiLayoutSection, 2);
    // Section indices start again in each group, so this 0 does not clash with UpdateSection.
    EXPECT_EQ(Profiler::ExecuteCommandsSection, 0);

    const auto& main = *profiler.getGroups()[0];
    EXPECT_EQ(text(main.getName()), NR_T("Main"));
    ASSERT_EQ(main.getSections().getCount(), 3);
    EXPECT_EQ(text(main.getSections()[2]->getName()), NR_T("GUI layput"));
    EXPECT_EQ(text(profiler.getGroupNames()[0].sectionNames[1]), NR_T("Prepare rendering"));
    EXPECT_EQ(text(profiler.getGroups()[1]->getSections()[0]->getName()), NR_T("Execute commands"));
}

TEST(Profiler, BaseFrameRateSetsTheLimitAndIndicesAreChecked)
{
    Profiler& profiler = Profiler::getInstance();
    profiler.setBaseFrameRate(Profiler::MainGroup, 60.0f);
    // Computed in float: 16666668, where a double computation rounds to
    // 16666667 (one unit apart at this size, so compared exactly).
    EXPECT_EQ(profiler.getGroups()[0]->getLimit(), 16666668.0f);
    EXPECT_THROW(profiler.registerSection(99, NR_T("x")), OutOfRangeException);
    // Both ends of the range are tried: a negative index and one far past the last group.
    EXPECT_THROW(profiler.registerSection(-1, NR_T("x")), OutOfRangeException);
    EXPECT_THROW(profiler.setBaseFrameRate(99, 60.0f), OutOfRangeException);
}

TEST(FpsController, FrameRateAndItsChecks)
{
    FpsController controller;
    EXPECT_EQ(controller.getFrameRate(), 60);
    controller.setFrameRate(30);
    EXPECT_EQ(controller.getFrameRate(), 30);
    EXPECT_FLOAT_EQ(controller.getFrameTime(), 1.0f / 30.0f);
    // The history length follows the rate, 30 entries at 30 frames per second.
    EXPECT_EQ(controller.getHistoryLength(), 30);

    EXPECT_THROW(controller.setFrameRate(0), ArgumentException);
    EXPECT_THROW(controller.setFrameRate(-5), ArgumentException);
    // The refused values 0 and -5 must leave the earlier rate untouched.
    EXPECT_EQ(controller.getFrameRate(), 30);
}
