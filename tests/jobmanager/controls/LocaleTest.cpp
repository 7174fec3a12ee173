/*
 * Checks the path from a locale's date and time pictures to finished text. Toolkit pictures are
 * first normalised, then converted to percent codes, and a formatter of its own fills those in
 * from date parts and names. The early tests take these steps one at a time with fixed inputs; the
 * later ones run them together through CLocaleInfo for British and German locales, including
 * invalid dates and reading a text back.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include "jobmanager/controls/CLocaleInfo.h"
#include "jobmanager/controls/DatePicture.h"

namespace brisquel::controls {
namespace {

TEST(ConvertPicture, TokensSeparatorsAndPassThrough) {
    // A doubled letter keeps the leading zero and a single one drops it, so dd gives %d and d
    // gives %#d. Runs without a separator between them, as in ddMM, stay as they are.
    const struct {
        const char* picture;
        const char* format;
    } cases[] = {
        {"dd/MM/yyyy", "%d/%m/%Y"},
        {"M/d/yyyy", "%#m/%#d/%Y"},
        {"HH:mm:ss", "%H:%M:%S"},
        {"h:mm:ss tt", "%#I:%M:%S %p"},
        {"dddd, MMMM dd, yyyy", "%A, %B %d, %Y"},
        {"d. MMM yy", "%#d. %b %y"},
        {"H.mm", "%#H.%M"},
        {"hh-mm", "%I-%M"},
        {"ddd m s t", "ddd m s t"},
        {"'Tag' dd", "'Tag' %d"},
        {"ddMM", "ddMM"},
        {"", ""},
        {" -/,.:", " -/,.:"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertPicture(c.picture), c.format) << c.picture;
}

TEST(FormatDateText, OwnFormatterForTheConvertedSubset) {
    DateNames names;
    names.months[2] = "March";
    names.shortMonths[2] = "Mar";
    names.days[6] = "Sunday";
    // The fourth value is the weekday counted from 1, so 7 picks days[6]; in the same way month 3
    // picks months[2].
    const DateParts parts{2026, 3, 8, 7, 14, 5, 9};
    EXPECT_EQ(FormatDateText("%d/%m/%Y %H:%M:%S", parts, names), "08/03/2026 14:05:09");
    // Hour 14 is 2 on the twelve hour clock; midnight further down gives 12.
    EXPECT_EQ(FormatDateText("%#d.%#m.%y %#I %I %p", parts, names), "8.3.26 2 02 PM");
    EXPECT_EQ(FormatDateText("%A, %B %d (%b) 100%%", parts, names), "Sunday, March 08 (Mar) 100%");
    // Unknown codes and a lone percent sign at the end are copied unchanged.
    EXPECT_EQ(FormatDateText("%q %#q %", parts, names), "%q %#q %");
    const DateParts midnight{2026, 3, 8, 7, 0, 0, 0};
    EXPECT_EQ(FormatDateText("%#I %p", midnight, names), "12 AM");
}

TEST(NormalisePicture, ToolkitPicturesBecomeWindowsPictures) {
    EXPECT_EQ(CLocaleInfo::NormalisePicture("h:mm:ss AP t"), "h:mm:ss tt");
    EXPECT_EQ(CLocaleInfo::NormalisePicture("HH:mm:ss t"), "HH:mm:ss");
    // Without an AM/PM marker the hour must use the 24 hour letter. Quoted text is left alone.
    EXPECT_EQ(CLocaleInfo::NormalisePicture("h:mm"), "H:mm");
    EXPECT_EQ(CLocaleInfo::NormalisePicture("hh:mm:ss.zzz"), "HH:mm:ss");
    EXPECT_EQ(CLocaleInfo::NormalisePicture("'h' hh a"), "'h' hh tt");
}

TEST(CLocaleInfo, FormatDateTimeAtAFixedDate) {
    const QDateTime at(QDate(2026, 3, 8), QTime(14, 5, 9));
    EXPECT_EQ(CLocaleInfo(QLocale("en_GB")).FormatDateTime(at), "08/03/2026 14:05:09");
    EXPECT_EQ(CLocaleInfo(QLocale("de_DE")).FormatDateTime(at), "08.03.26 14:05:09");
    // A null date gives a fixed text, not an empty one.
    EXPECT_EQ(CLocaleInfo(QLocale("en_GB")).FormatDateTime(QDateTime()), "Invalid DateTime");
}

TEST(CLocaleInfo, PicturesAndSeparators) {
    const CLocaleInfo gb{QLocale("en_GB")};
    EXPECT_EQ(gb.ShortDatePicture(), "dd/MM/yyyy");
    EXPECT_EQ(gb.TimePicture(), "HH:mm:ss");
    EXPECT_EQ(gb.DateSeparator(), "/");
    EXPECT_EQ(gb.TimeSeparator(), ":");
    const CLocaleInfo de{QLocale("de_DE")};
    EXPECT_EQ(de.DecimalSeparator(), ",");
    EXPECT_EQ(de.ThousandsSeparator(), ".");
    EXPECT_EQ(de.DateSeparator(), ".");
}

TEST(CLocaleInfo, FileTimesAndReadingBack) {
    const CLocaleInfo gb{QLocale("en_GB")};
    EXPECT_EQ(gb.FormatFileTime(std::nullopt), "Invalid DateTime");
    // Whole seconds only, as the formatted text holds no fraction and the value read back must be
    // equal.
    const QDateTime at(QDate(2025, 12, 31), QTime(23, 59, 58));
    const auto back = gb.ParseDateTime(gb.FormatDateTime(at));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, at);
    EXPECT_EQ(gb.FormatFileTime(at.toSecsSinceEpoch()), "31/12/2025 23:59:58");
    EXPECT_FALSE(gb.ParseDateTime("not a date").has_value());
}

}  // namespace
}  // namespace brisquel::controls
