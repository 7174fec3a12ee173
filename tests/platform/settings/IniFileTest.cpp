/*
 * Checks reading INI text into sections and entries, looking values up, changing them and writing
 * them back. Dump flattens a parsed file, so one string comparison covers the order of sections
 * and entries as well as their names and values. ParseIni lists the lines it cannot use and keeps
 * the rest, while WriteIni gives no text at all when a name or value would not read back.
 */
#include "platform/settings/IniFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisquel::settings {
namespace {

using namespace std::string_literals;

// "[section]" followed by "name=value" for every entry, all joined by '|'.
std::string Dump(const IniFile& file) {
    std::string out;
    for (const auto& s : file.sections) {
        // No '|' follows a header, so a section without entries still shows as its bare brackets,
        // and entries above the first header show under "[]".
        out += "[" + s.name + "]";
        for (const auto& e : s.entries) out += e.name + "=" + e.value + "|";
    }
    return out;
}

TEST(IniFileTest, ParsesLinesAsProfileFilesDo) {
    struct Case {
        std::string text;
        std::string expected;
        std::vector<std::size_t> problemLines;
    };
    const Case cases[] = {
        {"a=1\n[S]\nb = 2 \r\nc=\n", "[]a=1|[S]b=2|c=|", {}},
        {"\xEF\xBB\xBF[ Options ]  trailing\n  Key = v x \n", "[Options]Key=v x|", {}},
        {";a=1\n#b=2\n\n \t \n", "", {}},
        {"[A]\nx=1\n[A]\nx=2", "[A]x=1|[A]x=2|", {}},
        {"x==y\nq=\"quoted\"\n", "[]x==y|q=\"quoted\"|", {}},
        {"[broken\nno equals\n = v\nok=1\nnul\0=1\n"s, "[]ok=1|", {1, 2, 3, 5}},
        {"[]\nx=1\n", "[]x=1|", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        std::vector<IniProblem> problems;
        IniFile file = ParseIni(c.text, &problems);
        EXPECT_EQ(Dump(file), c.expected) << c.text;
        std::vector<std::size_t> lines;
        for (const auto& p : problems) {
            lines.push_back(p.line);
            EXPECT_FALSE(p.reason.empty());
        }
        EXPECT_EQ(lines, c.problemLines) << c.text;
    }
}

TEST(IniFileTest, KeepsLineNumbers) {
    IniFile file = ParseIni("; c\n[S]\n\nb=2\n");
    ASSERT_EQ(file.sections.size(), 1u);
    EXPECT_EQ(file.sections[0].line, 2u);
    EXPECT_EQ(file.sections[0].entries[0].line, 4u);
}

TEST(IniFileTest, LookupIgnoresCaseAndTakesTheFirstMatch) {
    IniFile file = ParseIni("[OEMFiles]\nOEMDriverName=first\noemdrivername=second\n[oemfiles]\nPLC=later\n");
    EXPECT_EQ(file.Get("oemfiles", "OEMDRIVERNAME"), "first");
    EXPECT_EQ(file.Get("OEMFILES", "PLC"), std::nullopt);  // only the first section is searched
    EXPECT_EQ(file.Get("Options", "PLC"), std::nullopt);
    ASSERT_NE(file.FindSection("OemFiles"), nullptr);
    EXPECT_EQ(file.FindSection("OemFiles")->Find("oemDriverName")->value, "first");
}

TEST(IniFileTest, SetReplacesOrAppendsAndRemoveDropsEveryMatch) {
    IniFile file = ParseIni("[Options]\nDefaultPrinter=0\n");
    file.Set("OPTIONS", "defaultprinter", "1");
    file.Set("Options", "PostInstallDialogs", "0");
    file.Set("New", "a", "b");
    // Set last, yet it lands in front: entries of the nameless section can stand without a header
    // only above the first one.
    file.Set("", "top", "t");
    EXPECT_EQ(Dump(file), "[]top=t|[Options]DefaultPrinter=1|PostInstallDialogs=0|[New]a=b|");
    EXPECT_TRUE(file.Remove("options", "POSTINSTALLDIALOGS"));
    EXPECT_FALSE(file.Remove("options", "PostInstallDialogs"));
    EXPECT_FALSE(file.Remove("Missing", "a"));
    EXPECT_EQ(Dump(file), "[]top=t|[Options]DefaultPrinter=1|[New]a=b|");
}

TEST(IniFileTest, WrittenTextReadsBackTheSame) {
    IniFile file;
    file.Set("", "top", "1");
    file.Set("MONCORE", "Trace", "C:\\log path\\x.txt");
    file.Set("Odd [name", "a;b", "x = y ; z");
    // A nameless section further down needs its "[]" written out; otherwise late=2 would read back
    // as part of "Odd [name".
    file.sections.push_back(IniSection{"", {IniEntry{"late", "2"}}});
    std::optional<std::string> text = WriteIni(file);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "top=1\n[MONCORE]\nTrace=C:\\log path\\x.txt\n[Odd [name]\na;b=x = y ; z\n[]\nlate=2\n");
    std::vector<IniProblem> problems;
    EXPECT_EQ(Dump(ParseIni(*text, &problems)), Dump(file));
    EXPECT_TRUE(problems.empty());

    IniFile emptyHeader = ParseIni("[]\n");
    EXPECT_EQ(WriteIni(emptyHeader), "[]\n");
}

TEST(IniFileTest, WriteRefusesWhatWouldNotReadBack) {
    struct Case {
        std::string section, name, value;
    };
    // Written as they are, "a=b" would split at its '=', ";n" would turn into a comment, and outer
    // blanks or a final CR would be trimmed. The explicit length 2 keeps the NUL in the string.
    const Case cases[] = {
        {"a]b", "n", "v"},
        {"line\nend", "n", "v"},
        {" blank", "n", "v"},
        {"S", "", "v"},
        {"S", "a=b", "v"},
        {"S", "[n", "v"},
        {"S", ";n", "v"},
        {"S", "#n", "v"},
        {"S", "\xEF\xBB\xBFn", "v"},
        {"S", "n ", "v"},
        {"S", "n", "two\nlines"},
        {"S", "n", "cr\r"},
        {"S", "n", " v"},
        {"S", std::string("n\0", 2), "v"},
        {"S", "n", std::string("v\0", 2)},
    };
    for (const auto& c : cases) {
        IniFile file;
        // Filled in directly rather than through Set, so the refusal comes from WriteIni itself.
        file.sections.push_back(IniSection{c.section, {IniEntry{c.name, c.value}}});
        std::string error;
        EXPECT_EQ(WriteIni(file, &error), std::nullopt) << c.section << "/" << c.name << "/" << c.value;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace brisquel::settings
