/*
 * Checks how project text is cut into lines and how a number is read from the start of a text.
 * Both tests are tables: a row pairs an input with its expected result, and one loop compares
 * them, printing the input when a row differs.
 */
#include "jobmanager/projects/DecimalText.h"
#include "jobmanager/projects/LineReader.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

using Rule = LineReader::CrRule;

// Collects lines until ReadLine gives an empty optional. An empty line is still a value, so "\n\n"
// yields two empty strings while "" yields none.
std::vector<std::string> AllLines(std::string_view text, Rule rule) {
    LineReader reader(text, rule);
    std::vector<std::string> lines;
    while (auto line = reader.ReadLine()) lines.push_back(*line);
    EXPECT_TRUE(reader.AtEnd());
    return lines;
}

TEST(LineReader, SplitsLinesByItsRule) {
    struct Case {
        std::string_view text;
        Rule rule;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"ROOT\nMy Disc\nEND\n", Rule::kCrTakesNextByte, {"ROOT", "My Disc", "END"}},
        {"ROOT\r\nMy Disc\r\nEND\r\n", Rule::kCrTakesNextByte, {"ROOT", "My Disc", "END"}},
        {"a\rXb\n", Rule::kCrTakesNextByte, {"a", "b"}},  // the byte after a CR goes with it
        {"a\r", Rule::kCrTakesNextByte, {"a"}},
        {"last line", Rule::kCrTakesNextByte, {"last line"}},
        {"\n\n", Rule::kCrTakesNextByte, {"", ""}},
        {"", Rule::kCrTakesNextByte, {}},
        {"a\r\nb\n", Rule::kCrBeforeLineFeed, {"a", "b"}},
        {"a\rb\nc", Rule::kCrBeforeLineFeed, {"a\rb", "c"}},
        {"caf\xE9\n", Rule::kCrBeforeLineFeed, {"caf\xC3\xA9"}},  // Windows-1252 becomes UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(AllLines(c.text, c.rule), c.lines) << c.text;
}

TEST(DecimalText, ReadsTheLeadingNumber) {
    struct Case {
        std::string_view text;
        std::int32_t int32;
        std::uint64_t u64;
    };
    // Leading blanks are skipped and reading stops at the first non-digit after the sign. Values
    // out of range clamp: 5000000000 is above 2147483647 and gives that maximum for 32 bits, yet
    // fits 64 bits. A negative number reads as 0 when unsigned.
    const Case cases[] = {
        {"4523KB", 4523, 4523},
        {"  +12", 12, 12},
        {"-3", -3, 0},
        {"abc", 0, 0},
        {"", 0, 0},
        {"5000000000", std::numeric_limits<std::int32_t>::max(), 5000000000u},
        {"-99999999999", std::numeric_limits<std::int32_t>::min(), 0},
        {"99999999999999999999999", std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDecimal32(c.text), c.int32) << c.text;
        EXPECT_EQ(ParseDecimalU64(c.text), c.u64) << c.text;
    }
}

}  // namespace
}  // namespace brisquel::jobmanager
