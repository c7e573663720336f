/*
 * Creates accelerator tables from entry arrays, copies them back out and destroys them, using the
 * live table count to show that each create is matched by a destroy. Failed calls are checked
 * through their return value and, for some, through the last error.
 */
#include <NerovaSys/Window/AcceleratorTables.h>
#include <NerovaSys/Window/SystemErrors.h>
#include <NerovaSys/Window/WindowMessages.h>

#include <gtest/gtest.h>

namespace Nerova::Sys {
namespace {

TEST(AcceleratorTables, TablesKeepTheirEntriesAndAreCountedUntilDestroyed)
{
    // Expected counts are relative to this value, so tables already alive do not matter.
    const std::size_t before = liveAcceleratorTableCount();
    const AcceleratorEntry altEnter{
        AcceleratorFlags::Alt | AcceleratorFlags::VirtualKey, VirtualKey::Return, 0};
    const AcceleratorEntry two[] = {altEnter, {AcceleratorFlags::Control, 'S', 5}};
    AcceleratorHandle a = createAcceleratorTable(&altEnter, 1);
    AcceleratorHandle b = createAcceleratorTable(two, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(liveAcceleratorTableCount(), before + 2);

    AcceleratorEntry copied[2];
    // A null destination with room for 0 entries asks for the size alone.
    EXPECT_EQ(copyAcceleratorTable(b, nullptr, 0), 2u);
    EXPECT_EQ(copyAcceleratorTable(b, copied, 1), 2u); // copies only what fits
    EXPECT_EQ(copied[0], altEnter);
    EXPECT_EQ(copyAcceleratorTable(b, copied, 2), 2u);
    EXPECT_EQ(copied[1], two[1]);

    EXPECT_TRUE(destroyAcceleratorTable(a));
    EXPECT_TRUE(destroyAcceleratorTable(b));
    EXPECT_EQ(liveAcceleratorTableCount(), before);
    // The handle is stale from here on: destroying it again fails, and copying from it yields 0
    // entries.
    EXPECT_FALSE(destroyAcceleratorTable(a));
    EXPECT_EQ(lastError(), SystemError::InvalidAcceleratorHandle);
    EXPECT_EQ(copyAcceleratorTable(a, copied, 2), 0u);
}

TEST(AcceleratorTables, EmptyTableIsRefused)
{
    const AcceleratorEntry entry{};
    EXPECT_EQ(createAcceleratorTable(&entry, 0), nullptr);
    EXPECT_EQ(lastError(), SystemError::InvalidParameter);
    EXPECT_EQ(createAcceleratorTable(nullptr, 1), nullptr);
}

} // namespace
} // namespace Nerova::Sys
