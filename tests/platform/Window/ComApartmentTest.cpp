/*
 * Checks the nesting counters of the apartment: one depth for the calling thread and one for the
 * process, both raised by initialize and lowered by uninitialize. The tests run these calls
 * directly, on worker threads and through the scope object, then compare the depths. Process
 * depths are compared with a value read at the start, because one test leaves a worker's count
 * behind.
 */
#include <NerovaSys/Window/ComApartment.h>
#include <NerovaSys/Window/ComApartmentScope.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace Nerova::Sys {
namespace {

TEST(ComApartment, RepeatedInitialisationIsReportedAndBalanced)
{
    // The first initialize reports Initialised only when the thread starts at depth 0; a leftover
    // level would turn it into AlreadyInitialised.
    ASSERT_EQ(ComApartment::threadDepth(), 0);
    const int process = ComApartment::processDepth();
    EXPECT_EQ(ComApartment::initialize(), ComApartment::Result::Initialised);
    EXPECT_EQ(ComApartment::initialize(), ComApartment::Result::AlreadyInitialised);
    EXPECT_EQ(ComApartment::threadDepth(), 2);
    EXPECT_EQ(ComApartment::processDepth(), process + 2);
    ComApartment::uninitialize();
    EXPECT_EQ(ComApartment::threadDepth(), 1);
    ComApartment::uninitialize();
    EXPECT_EQ(ComApartment::threadDepth(), 0);
    // One uninitialisation too many changes nothing.
    ComApartment::uninitialize();
    EXPECT_EQ(ComApartment::threadDepth(), 0);
    EXPECT_EQ(ComApartment::processDepth(), process);
    // After leaving, the thread enters afresh.
    EXPECT_EQ(ComApartment::initialize(), ComApartment::Result::Initialised);
    ComApartment::uninitialize();
}

TEST(ComApartment, EachThreadHasItsOwnDepth)
{
    const int process = ComApartment::processDepth();
    ComApartment::initialize();
    // Both variables start with values the worker must overwrite, so a worker that never ran its
    // body would fail the checks.
    ComApartment::Result other = ComApartment::Result::AlreadyInitialised;
    int leftBehind = -1;
    std::thread worker([&] {
        other = ComApartment::initialize();
        leftBehind = ComApartment::threadDepth();
    });
    // Joining first makes the worker's writes visible to the checks below.
    worker.join();
    EXPECT_EQ(other, ComApartment::Result::Initialised);
    EXPECT_EQ(leftBehind, 1);
    EXPECT_EQ(ComApartment::threadDepth(), 1);
    // The worker ended without balancing: the process count shows it.
    EXPECT_EQ(ComApartment::processDepth(), process + 2);
    ComApartment::uninitialize();
    std::thread balanced([] {
        ComApartment::initialize();
        ComApartment::uninitialize();
    });
    balanced.join();
    EXPECT_EQ(ComApartment::processDepth(), process + 1); // the unbalanced worker's
}

TEST(ComApartmentScope, BalancesOnEveryWayOut)
{
    const int depth = ComApartment::threadDepth();
    try {
        ComApartmentScope scope;
        EXPECT_EQ(ComApartment::threadDepth(), depth + 1);
        // Unwinding destroys the scope before the handler runs, which brings the depth back.
        throw std::runtime_error("failed half way");
    } catch (const std::runtime_error&) { }
    EXPECT_EQ(ComApartment::threadDepth(), depth);
    {
        ComApartmentScope scope;
        // After release the destructor leaves the depth alone, so the explicit uninitialize below
        // is needed to balance it.
        scope.release(); // the caller keeps the initialisation
    }
    EXPECT_EQ(ComApartment::threadDepth(), depth + 1);
    ComApartment::uninitialize();
}

} // namespace
} // namespace Nerova::Sys
