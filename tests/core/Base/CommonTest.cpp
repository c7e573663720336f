/*
 * Checks that TChar and NR_T literals follow the build flavour, char16_t or char.
 */
#include <Nerova/Base/Common.h>

#include <gtest/gtest.h>

#include <type_traits>

TEST(Common, CharacterTypeFollowsTheFlavour)
{
#if NEROVA_UNICODE
    EXPECT_TRUE((std::is_same_v<Nerova::TChar, char16_t>));
#else
    EXPECT_TRUE((std::is_same_v<Nerova::TChar, char>));
#endif
    // Two letters and the terminator make three units.
    EXPECT_EQ(sizeof(NR_T("ab")), 3 * sizeof(Nerova::TChar));
}
