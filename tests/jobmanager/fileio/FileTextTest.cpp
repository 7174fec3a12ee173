#include "jobmanager/fileio/FileText.h"

#include <gtest/gtest.h>

namespace brisquel::jobmanager {
namespace {

TEST(FileText, Utf8IsKeptAndOtherBytesAreWindows1252) {
    struct Case {
        std::string_view bytes;
        std::string_view utf8;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},              // already UTF-8
        {"caf\xE9", "caf\xC3\xA9"},                  // e acute in 1252
        {"\x80 \x99", "\xE2\x82\xAC \xE2\x84\xA2"},  // euro sign, trade mark
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},            // overlong form is not UTF-8
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTextToUtf8(c.bytes), c.utf8) << c.bytes;
        EXPECT_TRUE(IsValidUtf8(FileTextToUtf8(c.bytes)));
    }
}

TEST(FileText, LineBreaksAndLineEnds) {
    EXPECT_FALSE(HasLineBreak("C:/Music/a.wav"));
    EXPECT_TRUE(HasLineBreak("a\rb"));
    EXPECT_TRUE(HasLineBreak("a\nb"));
    EXPECT_EQ(TrimLineEnds("Title\r\n\r"), "Title");
    EXPECT_EQ(TrimLineEnds("a\rb\n"), "a\rb");
    EXPECT_EQ(TrimLineEnds("\n\n"), "");
}

}  // namespace
}  // namespace brisquel::jobmanager
