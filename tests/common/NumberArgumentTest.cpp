/*
 * Checks which texts count as a whole number from 1 to 9999, from both ends of the range to
 * trailing letters, empty text and overflow.
 */
#include "common/NumberArgument.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brisquel {
namespace {

TEST(NumberArgument, TakesOnlyAWholeNumberInItsRange) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    const Case cases[] = {
        {"1", true, 1},     {"9999", true, 9999}, {"0", false, 0},     {"10000", false, 0},
        {"12x", false, 0},  {"", false, 0},       {" 5", true, 5},     {"-3", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        // The start value -7 lies outside the range, so a refused text that still changed the
        // output would show.
        std::int32_t out = -7;
        EXPECT_EQ(NumberArgument(c.text, 1, 9999, out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(out, c.ok ? c.value : -7) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace brisquel
