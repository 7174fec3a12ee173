/*
 * Tests the fields that put changing values such as time, disc number, serial or a data file's
 * entry into a text. Each field has a label; substitution looks for that label and replaces it
 * with the field's current value, and advancing then moves the counting fields on to the next
 * disc. The clock and the message output come in through a context, so results do not depend on
 * the real time and messages can be collected. File tests write their data into a temporary
 * folder.
 */
#include "designer/document/DataField.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// Takes calendar numbers and shifts them to what std::tm holds: years since 1900 and months from
// 0. The weekday is not worked out from the date, so the caller must pass a matching one, with
// Sunday as 0.
std::tm At(int year, int month, int day, int hour, int minute, int second, int weekday) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = weekday;
    return t;
}

DATAFIELD Field(int kind, std::string label = "/*TAG1*/") {
    DATAFIELD f;
    f.kind = kind;
    f.label = std::move(label);
    return f;
}

struct ValueCase {
    DATAFIELD field;
    std::tm time;
    const char* expected;
};

TEST(DataField, ValueTexts) {
    auto time = [](bool h24, bool sec) {
        DATAFIELD f = Field(DFT_TIME);
        f.hours24 = h24;
        f.seconds = sec;
        return f;
    };
    DATAFIELD twoDigit = Field(DFT_YEAR), monthName = Field(DFT_MONTH), dayName = Field(DFT_DAY);
    twoDigit.twoDigitYear = true;
    monthName.monthNames = true;
    dayName.dayNames = true;
    DATAFIELD disc = Field(DFT_DISC), serial = Field(DFT_SERIAL);
    disc.discNumber = 3;
    disc.discCount = 50;
    // Larger than 32 bits can hold, so a narrowing anywhere on the way to the text would show.
    serial.serial = 5'000'000'000ULL;

    const std::tm day = At(2026, 12, 14, 0, 5, 0, 1);
    const ValueCase cases[] = {
        {time(false, false), At(2026, 1, 1, 0, 5, 0, 4), "12:05 AM"},
        {time(false, false), At(2026, 1, 1, 12, 30, 0, 4), "12:30 PM"},
        {time(false, false), At(2026, 1, 1, 13, 5, 0, 4), "1:05 PM"},
        {time(false, true), At(2026, 1, 1, 9, 7, 3, 4), "9:07:03 AM"},
        {time(true, false), At(2026, 1, 1, 0, 5, 0, 4), "0:05"},
        {time(true, true), At(2026, 1, 1, 23, 59, 9, 4), "23:59:09"},
        {Field(DFT_YEAR), day, "2026"},
        {twoDigit, day, "26"},
        {Field(DFT_MONTH), day, "12"},
        {monthName, day, "December"},
        {Field(DFT_DAY), day, "14"},
        {dayName, day, "Monday"},
        {disc, day, "3 of 50"},
        {serial, day, "5000000000"},
        {Field(DFT_NONE), day, ""},
    };
    for (const auto& c : cases) {
        const DataFieldList list{c.field};
        const DataFieldContext context{[&] { return c.time; }, nullptr};
        EXPECT_EQ(DataFieldValue(list, 0, context), c.expected) << c.expected;
    }
}

TEST(DataField, SubstitutionFollowsListOrderAndContinuesAfterTheValue) {
    DATAFIELD first = Field(DFT_DISC, "/*A*/");
    DATAFIELD second = Field(DFT_SERIAL, "/*A*/");  // same label: the first field wins
    DATAFIELD none = Field(DFT_NONE, "/*GONE*/");
    const DataFieldList list{first, second, none};
    const DataFieldContext context{[] { return std::tm{}; }, nullptr};
    EXPECT_EQ(SubstituteDataFields(list, "x/*A*/y/*A*/z/*GONE*/", context), "x1 of 1y1 of 1z");
    EXPECT_EQ(SubstituteDataFields(list, "no labels", context), "no labels");
}

TEST(DataField, ValueHoldingItsOwnLabelIsInsertedOnce) {
    test::TempRoot root;
    // The unnamed stream closes at the end of this statement, so the file is complete before it is
    // read.
    std::ofstream(root / "d.txt", std::ios::binary) << "<</*TAG1*/>>";
    DATAFIELD f = Field(DFT_DATAFILE);
    f.dataFile = (root / "d.txt").string();
    const DataFieldList list{f};
    // The search resumes behind the inserted value. Starting again from the front would find the
    // label inside it and never end.
    EXPECT_EQ(SubstituteDataFields(list, "/*TAG1*/", {}), "<</*TAG1*/>>");
}

TEST(DataField, DataFileElements) {
    test::TempRoot root;
    struct Case {
        const char* content;
        int delimiter;
        std::uint32_t index;
        const char* expected;
    };
    // Lines may end in either style, and the ending is not part of the value. With another
    // delimiter, line breaks are ordinary characters, so element 1 of "a,b\r\nc,d" is "b\r\nc". An
    // index past the end gives an empty text.
    const Case cases[] = {
        {"A\r\nB\r\nC", DelimitLine, 0, "A"},  {"A\r\nB\r\nC", DelimitLine, 2, "C"},
        {"A\nB\nC\n", DelimitLine, 1, "B"},    {"A\r\nB\r\nC\r\n", DelimitLine, 2, "C"},
        {"A\r\nB\r\nC", DelimitLine, 3, ""},   {"a,b,c", DelimitComma, 2, "c"},
        {"a; b;c", DelimitSemicolon, 1, " b"}, {"a,b\r\nc,d", DelimitComma, 1, "b\r\nc"},
        {"a,b,c", DelimitComma, 7, ""},
    };
    for (const auto& c : cases) {
        std::ofstream(root / "d.txt", std::ios::binary | std::ios::trunc) << c.content;
        DATAFIELD f = Field(DFT_DATAFILE);
        f.dataFile = (root / "d.txt").string();
        f.delimiter = c.delimiter;
        f.dataFileIndex = c.index;
        EXPECT_EQ(ReadDataFileValue({f}, 0, {}), c.expected) << c.content << " #" << c.index;
    }
}

TEST(DataField, MissingDataFileTellsTheUser) {
    DATAFIELD f = Field(DFT_DATAFILE, "/*TAG7*/");
    f.dataFile = "/nonexistent/data.txt";
    std::vector<std::string> messages;
    // There is no clock here: reading a data file must get by without one.
    const DataFieldContext context{nullptr, [&](const std::string& m) { messages.push_back(m); }};
    EXPECT_EQ(ReadDataFileValue({f}, 0, context), "");
    // The message is matched letter for letter, and comparing the whole list also proves it is
    // sent only once.
    EXPECT_EQ(messages, std::vector<std::string>{"Invalid DataField Filename specififed in tag /*TAG7*/."});
}

TEST(DataField, AdvancingWrapsDiscsAndSerials) {
    DATAFIELD last = Field(DFT_DISC), zeroCount = Field(DFT_DISC), serial = Field(DFT_SERIAL),
              data = Field(DFT_DATAFILE), year = Field(DFT_YEAR);
    last.discNumber = 50;
    last.discCount = 50;
    zeroCount.discNumber = 3;
    zeroCount.discCount = 0;
    serial.serial = UINT64_MAX;
    data.dataFileIndex = 4;
    data.dataFileStep = 2;
    DataFieldList list{last, zeroCount, serial, data};
    // Disc 50 of 50 goes back to 1, and so does disc 3 of 0. The largest serial wraps to 0, and
    // the file index moves by its step, 4 + 2 = 6.
    EXPECT_TRUE(AdvanceDataFields(list));
    EXPECT_EQ(list[0].discNumber, 1u);
    EXPECT_EQ(list[1].discNumber, 1u);
    EXPECT_EQ(list[2].serial, 0u);
    EXPECT_EQ(list[3].dataFileIndex, 6u);
    DataFieldList still{year};
    // A year does not count, so a list holding nothing else reports that there was nothing to
    // advance.
    EXPECT_FALSE(AdvanceDataFields(still));
}

TEST(DataField, NewFieldTakesTheSmallestUnusedNumber) {
    DataFieldList list{Field(DFT_YEAR, "/*TAG1*/"), Field(DFT_YEAR, "/*TAG3*/")};
    EXPECT_EQ(NewDataField(list).label, "/*TAG2*/");
    // NewDataField only proposes a field; the number 2 is taken once the field is in the list, and
    // the next free one is 4.
    list.push_back(NewDataField(list));
    EXPECT_EQ(NewDataField(list).label, "/*TAG4*/");
    EXPECT_EQ(NewDataField(list).kind, DFT_NONE);
}

}  // namespace
}  // namespace brisquel::designer
