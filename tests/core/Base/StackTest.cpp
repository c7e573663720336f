/*
 * Pushes and pops integers on a reference-counted Stack to check the last-in, first-out order and
 * that pop and top throw on an empty stack.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Base/Stack.h>

#include <gtest/gtest.h>

using namespace Nerova;

TEST(Stack, PopsInReverseOrder)
{
    RefPtr<Stack<int>> stack(new (MemoryFlag::Engine) Stack<int>);
    for (int value : {1, 2, 3}) {
        stack->push(value);
    }
    EXPECT_EQ(stack->getCount(), 3);
    EXPECT_EQ(stack->top(), 3);
    EXPECT_EQ(stack->pop(), 3);
    EXPECT_EQ(stack->pop(), 2);
    EXPECT_EQ(stack->pop(), 1);
    EXPECT_TRUE(stack->isEmpty());
}

TEST(Stack, AnEmptyStackRefusesToPop)
{
    RefPtr<Stack<int>> stack(new (MemoryFlag::Engine) Stack<int>);
    EXPECT_THROW(stack->pop(), InvalidOperationException);
    EXPECT_THROW((void)stack->top(), InvalidOperationException);
    stack->push(4);
    EXPECT_EQ(stack->pop(), 4);
    // The refusal also holds once a used stack has run empty, and the failed pop leaves the count
    // at 0, not -1.
    EXPECT_THROW(stack->pop(), InvalidOperationException);
    EXPECT_EQ(stack->getCount(), 0);
}
