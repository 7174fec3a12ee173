/*
 * Feeds short streams to the splitter in two reads and compares the lines that come out. A line
 * may end in "\n", "\r" or "\r\n", and neither the place of the cut nor a missing last line end
 * may change the result.
 */
#include "platform/process/LineSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel::process {
namespace {

std::vector<std::string> Split(std::string_view stream, std::size_t cut, std::size_t maxLine = 1 << 20) {
    LineSplitter splitter(maxLine);
    std::vector<std::string> lines;
    auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    splitter.Feed(stream.substr(0, cut), collect);
    splitter.Feed(stream.substr(cut), collect);
    // Hands over a last line that has no line end; without it {"x"} would give nothing.
    splitter.Finish(collect);
    return lines;
}

struct Case {
    const char* stream;
    std::vector<std::string> lines;
};

// Every case is cut into two reads at every position: where a read ends never changes
// the lines.
TEST(LineSplitter, GivesTheSameLinesWhereverTheReadsEnd) {
    // Only "\r" followed by "\n" counts as one end. In "a\n\rb\n" the order is reversed, so an
    // empty line stands between.
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"x", {"x"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\n\r\n\r\nb", {"a", "", "", "b"}},
        {"a\n\rb\n", {"a", "", "b"}},
        {"a\rb\nc\r\n", {"a", "b", "c"}},
        {"\n\n", {"", ""}},
        {"", {}},
        {"tail\r", {"tail"}},
    };
    for (const auto& c : cases) {
        const std::string stream = c.stream;
        for (std::size_t cut = 0; cut <= stream.size(); ++cut)
            EXPECT_EQ(Split(stream, cut), c.lines)
                << "stream " << testing::PrintToString(stream) << " cut at " << cut;
    }
}

TEST(LineSplitter, CutsOverlongLinesAtTheBound) {
    EXPECT_EQ(Split("abcdefg\nhi\n", 3, 3), (std::vector<std::string>{"abc", "def", "g", "hi"}));
    // A line of exactly the bound is not overlong: the newline after "abc" ends it and adds no
    // empty line.
    EXPECT_EQ(Split("abc\ndef", 2, 3), (std::vector<std::string>{"abc", "def"}));
}

}  // namespace
}  // namespace brisquel::process
