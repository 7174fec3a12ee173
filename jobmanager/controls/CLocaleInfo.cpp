/*
 * Turns a QLocale into number symbols, Windows-style pictures and names, then uses them to write
 * dates as text and to read them back. The constructor does the conversion once, and the
 * separators are taken from the finished pictures. Formatting hands a picture, the date's parts
 * and the names to FormatDateText. Parsing goes the other way through QLocale, trying several
 * pictures in turn, because a written text may lack parts that the locale's own picture has.
 */
#include "jobmanager/controls/CLocaleInfo.h"

#include <cctype>

namespace brisquel::controls {
namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The cast matters: std::isalpha is undefined for negative values, which a plain char can hold for
// UTF-8 bytes.
bool IsLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// The first character that is neither a letter nor quoted: the picture's separator.
std::string FirstSeparator(std::string_view picture) {
    // Spaces are passed over as well, so "d. M. yyyy" gives "." and "dd/MM/yyyy" gives "/". A
    // picture without a separator gives an empty string.
    bool quoted = false;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const char c = picture[i];
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !IsLetter(c) && c != ' ') {
            std::size_t length = 1;
            // Take a whole UTF-8 character.
            while (i + length < picture.size() &&
                   (static_cast<unsigned char>(picture[i + length]) & 0xC0) == 0x80)
                ++length;
            return std::string(picture.substr(i, length));
        }
    }
    return {};
}

}  // namespace

std::string CLocaleInfo::NormalisePicture(std::string_view picture) {
    // Looked up before the loop because the designator usually follows the hours, whose letter
    // depends on it.
    const bool twelveHour = picture.find_first_of("Aa") != std::string_view::npos;
    std::string out;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            const std::size_t close = picture.find('\'', i + 1);
            // An unclosed quote takes the rest of the picture as literal text.
            const std::size_t end = close == std::string_view::npos ? picture.size() : close + 1;
            out.append(picture.substr(i, end - i));
            i = end;
            continue;
        }
        // Works on a whole run of one letter, so "HH" is handled as a unit and its length is kept.
        std::size_t end = i;
        while (end < picture.size() && picture[end] == c) ++end;
        const std::size_t count = end - i;
        if (c == 'A' || c == 'a') {
            // "AP", "ap", "A" or "a": the AM/PM designator.
            if (end < picture.size() && (picture[end] == 'P' || picture[end] == 'p')) ++end;
            out += "tt";
        } else if (c == 't' || c == 'z') {
            // Time zone and milliseconds have no place in the Windows pictures; drop them
            // with the separator that introduced them.
            while (!out.empty() &&
                   (out.back() == ' ' || (c == 'z' && (out.back() == '.' || out.back() == ','))))
                out.pop_back();
        } else if (c == 'h' && !twelveHour) {
            // "h:mm" becomes "H:mm", while "h:mm AP" keeps its h and becomes "h:mm tt".
            out.append(count, 'H');
        } else {
            out.append(picture.substr(i, count));
        }
        i = end;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

CLocaleInfo::CLocaleInfo(const QLocale& locale) : locale_(locale) {
    symbols_.negativeSign = Utf8(locale.negativeSign());
    symbols_.decimalSeparator = Utf8(locale.decimalPoint());
    symbols_.thousandsSeparator = Utf8(locale.groupSeparator());
    longDate_ = NormalisePicture(Utf8(locale.dateFormat(QLocale::LongFormat)));
    shortDate_ = NormalisePicture(Utf8(locale.dateFormat(QLocale::ShortFormat)));
    time_ = NormalisePicture(Utf8(locale.timeFormat(QLocale::LongFormat)));
    // Both separators read the normalised pictures, so those must be filled first.
    dateSeparator_ = FirstSeparator(shortDate_);
    timeSeparator_ = FirstSeparator(time_);
    for (int i = 0; i < 12; ++i) {
        // QLocale counts months from 1 and the array from 0. Days work the same way, so days[0] is
        // Monday.
        names_.months[static_cast<std::size_t>(i)] = Utf8(locale.monthName(i + 1, QLocale::LongFormat));
        names_.shortMonths[static_cast<std::size_t>(i)] = Utf8(locale.monthName(i + 1, QLocale::ShortFormat));
    }
    for (int i = 0; i < 7; ++i) names_.days[static_cast<std::size_t>(i)] = Utf8(locale.dayName(i + 1));
    names_.am = Utf8(locale.amText());
    names_.pm = Utf8(locale.pmText());
}

const CLocaleInfo& CLocaleInfo::GetLocale() {
    // QLocale() is the default locale at the moment of the first call, so a later
    // QLocale::setDefault has no effect here.
    static const CLocaleInfo instance{QLocale()};
    return instance;
}

std::string CLocaleInfo::FormatDateTime(const QDateTime& value) const {
    if (!value.isValid()) return std::string(kInvalidText);
    const QDate date = value.date();
    const QTime time = value.time();
    // The parts are taken in the value's own time zone. Converting to local time is up to the
    // caller, as FormatFileTime does.
    DateParts parts;
    parts.year = date.year();
    parts.month = date.month();
    parts.day = date.day();
    parts.dayOfWeek = date.dayOfWeek();
    parts.hour = time.hour();
    parts.minute = time.minute();
    parts.second = time.second();
    return FormatDateText(ConvertPicture(shortDate_), parts, names_) + " " +
           FormatDateText(ConvertPicture(time_), parts, names_);
}

std::string CLocaleInfo::FormatFileTime(std::optional<std::int64_t> secondsSinceEpoch) const {
    // Only a missing value is invalid; 0 is the epoch itself and is shown as a date.
    if (!secondsSinceEpoch) return std::string(kInvalidText);
    return FormatDateTime(QDateTime::fromSecsSinceEpoch(*secondsSinceEpoch).toLocalTime());
}

std::optional<QDateTime> CLocaleInfo::ParseDateTime(std::string_view text) const {
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    const QString date = locale_.dateFormat(QLocale::ShortFormat);
    // The long time comes first and the short one second, so a text without seconds is still read.
    for (const QString& format : {date + " " + locale_.timeFormat(QLocale::LongFormat),
                                  date + " " + locale_.timeFormat(QLocale::ShortFormat)}) {
        const QDateTime parsed = locale_.toDateTime(value, format);
        if (parsed.isValid()) return parsed;
    }
    // Our own texts drop the time zone; read them with the pictures they were made with.
    const QString ours = QString::fromStdString(shortDate_ + " " + time_).replace("tt", "AP");
    QDateTime parsed = locale_.toDateTime(value, ours);
    if (parsed.isValid()) return parsed;
    const QDate onlyDate = locale_.toDate(value, date);
    // A date alone means the first moment of that day, which is not midnight where a clock change
    // skips it.
    if (onlyDate.isValid()) return onlyDate.startOfDay();
    return std::nullopt;
}

}  // namespace brisquel::controls
