/*
 * Checks how cell values of a list are written, read back and ordered. Tables of cases go through
 * FormatThousands and FormatDuration, which rewrite the string they are given, then through the
 * leading-number readers, and last through CompareCells. The comparison takes its text order and
 * its date parser as arguments, so the tests pass in small functions of their own. Many cases sit
 * at the edges: the longest text that is still grouped, and the ends of the 64-bit range.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <cstdint>
#include <limits>
#include <string>

#include "jobmanager/controls/CLocaleInfo.h"
#include "jobmanager/controls/CellCompare.h"
#include "jobmanager/controls/NumberParsing.h"
#include "jobmanager/controls/ValueTexts.h"

namespace brisquel::controls {
namespace {

struct ThousandsCase {
    const char* locale;
    const char* in;
    const char* out;
};

// Digits are grouped from the right of the integer part, and neither the sign nor the fraction
// counts: "-123" gets no separator, while "-1234.5" becomes "-1,234.5".
TEST(FormatThousands, GroupsWithTheWholeSeparatorOfEachLocale) {
    const ThousandsCase cases[] = {
        {"en_US", "1234567", "1,234,567"},
        {"en_US", "-1234.5", "-1,234.5"},
        {"en_US", "999", "999"},
        {"en_US", "-123", "-123"},
        {"en_US", "1000", "1,000"},
        {"en_US", "123456", "123,456"},
        {"en_US", "", ""},
        {"de_DE", "1234567,25", "1.234.567,25"},
        {"de_DE", "-98765", "-98.765"},
        // The French group separator is U+202F, three bytes in UTF-8: all three go in.
        {"fr_FR", "1234567", "1\u202F234\u202F567"},
        {"fr_FR", "-12345,5", "-12\u202F345,5"},
    };
    for (const auto& c : cases) {
        const CLocaleInfo locale{QLocale(c.locale)};
        std::string text = c.in;
        FormatThousands(text, locale.Symbols());
        EXPECT_EQ(text, c.out) << c.locale << " " << c.in;
    }
}

// The limit is 128 digits. A run of that length gains (128 - 1) / 3 = 42 one-byte separators; with
// one digit more the text comes back unchanged.
TEST(FormatThousands, LeavesOverlongIntegerPartsAlone) {
    const NumberSymbols symbols;
    std::string longest(128, '7');
    std::string tooLong(129, '7');
    const std::string before = tooLong;
    FormatThousands(longest, symbols);
    FormatThousands(tooLong, symbols);
    EXPECT_EQ(longest.size(), 128u + 42u);
    EXPECT_EQ(tooLong, before);
}

// The whole seconds are split by 60 and the fraction is dropped: 185 gives "3:5". A text whose
// whole part is 0 or no number stays as it was, so "-0.5" is kept while "-1" becomes "-0:1". The
// lowest 64-bit value has no positive counterpart, so it cannot simply be negated before the
// split.
TEST(FormatDuration, MinutesAndUnpaddedSeconds) {
    const struct {
        const char* in;
        const char* decimal;
        const char* out;
    } cases[] = {
        {"0", ".", "0"},
        {"61", ".", "1:1"},
        {"185", ".", "3:5"},
        {"3600", ".", "60:0"},
        {"59", ".", "0:59"},
        {"125.9", ".", "2:5"},
        {"125,9", ",", "2:5"},
        {"abc", ".", "abc"},
        {"-61", ".", "-1:1"},
        {"-1", ".", "-0:1"},
        {"-0.5", ".", "-0.5"},
        {"9223372036854775807", ".", "153722867280912930:7"},
        {"-9223372036854775808", ".", "-153722867280912930:8"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        FormatDuration(text, c.decimal);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// Reading stops at the first character that does not fit, and without any digits the result is 0,
// as for "x5" and "--2". Numbers out of range end at the nearest 64-bit limit.
TEST(NumberParsing, LeadingPrefixesSaturateInsteadOfOverflowing) {
    EXPECT_EQ(ReadLeadingInteger("  42abc"), 42);
    EXPECT_EQ(ReadLeadingInteger("-17"), -17);
    EXPECT_EQ(ReadLeadingInteger("+5"), 5);
    EXPECT_EQ(ReadLeadingInteger("x5"), 0);
    EXPECT_EQ(ReadLeadingInteger("99999999999999999999"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ReadLeadingInteger("-99999999999999999999"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ReadLeadingInteger("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_DOUBLE_EQ(ReadLeadingDecimal(" 2.5kg"), 2.5);
    EXPECT_DOUBLE_EQ(ReadLeadingDecimal("--2"), 0.0);
}

// QString::compare promises only the sign of its result, but the cases expect exactly -1, 0 or 1,
// so CompareCells has to reduce it.
int TextOrder(std::string_view a, std::string_view b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
        .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive);
}

std::optional<std::int64_t> NoTimes(std::string_view) {
    return std::nullopt;
}

struct CompareCase {
    int type;
    const char* a;
    const char* b;
    int expected;  // ascending
};

// Types 1 and 5 compare the leading number, types 2 and 6 a number found inside the text: "v2.5x"
// counts as 2.5 and goes before "v10.0x", though as text it would follow. An unlisted type such as
// 42 gives the text order.
TEST(CompareCells, EachColumnTypeInBothDirections) {
    const CompareCase cases[] = {
        {0, "10", "9", -1},
        {0, "abc", "ABC", 0},
        {1, "10", "9", 1},
        {1, "-5", "3", -1},
        {1, "7", "7x", 0},
        // A difference of these would wrap around a 32-bit (or 64-bit) integer.
        {1, "2147483647", "-2147483648", 1},
        {1, "-2147483648", "2147483647", -1},
        {1, "9223372036854775807", "-9223372036854775808", 1},
        {1, "99999999999999999999", "1", 1},
        {2, "file 12b", "file 3", 1},
        {2, "track -4", "track 2", -1},
        {2, "a2147483647", "b-2147483648", 1},
        {3, "1,000", "200", -1},
        {4, "10:0", "9:0", -1},
        {5, "2.5", "10", -1},
        {5, "1e3", "999.5", 1},
        {5, "abc", "0", 0},
        {6, "v2.5x", "v10.0x", -1},
        {6, "price: 3.75", "price: 3.70", 1},
        {7, "2,000", "10", 1},
        {8, "1:5", "1:10", 1},
        {42, "b", "a", 1},
    };
    for (const auto& c : cases) {
        for (bool ascending : {true, false}) {
            const CUIODListCtrlSortInfo info{ascending, 0, c.type};
            const int result =
                CompareCells({c.a, std::nullopt}, {c.b, std::nullopt}, info, TextOrder, NoTimes);
            // Descending order only flips the sign, so equal cells must give 0 both ways.
            EXPECT_EQ(result, ascending ? c.expected : -c.expected)
                << "type " << c.type << " '" << c.a << "' vs '" << c.b << "' ascending " << ascending;
        }
    }
}

TEST(CompareCells, DatesSortByTheStoredValueThenByTheParsedText) {
    const CUIODListCtrlSortInfo info{true, 0, 9};
    // Stored values win over texts that would sort the other way as text.
    EXPECT_EQ(CompareCells({"01/02/2020", 1000}, {"31/01/2020", 2000}, info, TextOrder, NoTimes), -1);
    // Equal stored values settle the result; the differing texts do not break the tie.
    EXPECT_EQ(CompareCells({"x", 5}, {"y", 5}, info, TextOrder, NoTimes), 0);

    const CLocaleInfo gb{QLocale("en_GB")};
    const TimeParse parse = [&](std::string_view text) -> std::optional<std::int64_t> {
        const auto value = gb.ParseDateTime(text);
        if (!value) return std::nullopt;
        return value->toMSecsSinceEpoch();
    };
    // With no stored values the parser decides: 2 January 2020 is later than 31 December 2019,
    // although "02" sorts before "31" as text.
    EXPECT_EQ(CompareCells({"02/01/2020 10:00:00", {}}, {"31/12/2019 23:00:00", {}}, info, TextOrder, parse),
              1);
    // An empty text counts as 0, before every real date.
    EXPECT_EQ(CompareCells({"", {}}, {"02/01/2020 10:00:00", {}}, info, TextOrder, parse), -1);
    EXPECT_EQ(CompareCells({"", {}}, {"", {}}, info, TextOrder, parse), 0);
}

}  // namespace
}  // namespace brisquel::controls
