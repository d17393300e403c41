// The shared generator: the C runtime's sequence, seeded with 1.
#include <gtest/gtest.h>

#include "render/random.h"

namespace {

TEST(Random, GivesTheCRuntimeSequenceFromSeedOne)
{
    randomSeed(1);
    // What rand() gives after srand(1) in the C runtime the demo was made with.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected) EXPECT_EQ(randomNext(), value);
}

TEST(Random, UnitDrawsCoverBothEnds)
{
    // States whose next draw is 0 and 32767: the unit value is exactly 0 and 1.
    for (uint32_t s = 0;; ++s) {
        randomSeed(s);
        if (randomNext() == 0) {
            randomSeed(s);
            EXPECT_EQ(randomUnit(), 0.0f);
            break;
        }
    }
    for (uint32_t s = 0;; ++s) {
        randomSeed(s);
        if (randomNext() == RandomMax) {
            randomSeed(s);
            EXPECT_EQ(randomUnit(), 1.0f);
            break;
        }
    }
}

}  // namespace
