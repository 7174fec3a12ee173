/*
 * Checks how line breaks are found inside a text and stripped from its end.
 */
#include "jobmanager/fileio/FileText.h"

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

TEST(FileText, LineBreaksAndLineEnds) {
    EXPECT_FALSE(HasLineBreak("C:/Music/a.wav"));
    EXPECT_TRUE(HasLineBreak("a\rb"));
    EXPECT_TRUE(HasLineBreak("a\nb"));
    EXPECT_EQ(TrimLineEnds("Title\r\n\r"), "Title");
    // Only the end is trimmed; the inner \r stays.
    EXPECT_EQ(TrimLineEnds("a\rb\n"), "a\rb");
    EXPECT_EQ(TrimLineEnds("\n\n"), "");
}

}  // namespace
}  // namespace brisquel::jobmanager
