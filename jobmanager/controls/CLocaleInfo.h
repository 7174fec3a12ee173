#pragma once

#include <QDateTime>
#include <QLocale>
#include <optional>
#include <string>
#include <string_view>

#include "jobmanager/controls/DatePicture.h"
#include "jobmanager/controls/ValueTexts.h"

namespace brisquel::controls {

// The user's number and date conventions for the list controls, read once from a locale and
// kept in the Windows picture vocabulary (dd/MM/yyyy, HH:mm:ss, h:mm:ss tt) that
// ConvertPicture understands. GetLocale() is the process's instance over the system locale,
// made on first use; it is not re-read while the program runs. Other instances (a test's
// fixed locale) are plain values. Use on the GUI thread.
class CLocaleInfo {
public:
    explicit CLocaleInfo(const QLocale& locale);
    virtual ~CLocaleInfo() = default;

    static const CLocaleInfo& GetLocale();

    const std::string& NegativeSign() const { return symbols_.negativeSign; }
    const std::string& DecimalSeparator() const { return symbols_.decimalSeparator; }
    const std::string& ThousandsSeparator() const { return symbols_.thousandsSeparator; }
    const NumberSymbols& Symbols() const { return symbols_; }
    const std::string& LongDatePicture() const { return longDate_; }
    const std::string& ShortDatePicture() const { return shortDate_; }
    const std::string& TimePicture() const { return time_; }
    const std::string& DateSeparator() const { return dateSeparator_; }
    const std::string& TimeSeparator() const { return timeSeparator_; }

    static std::string ConvertPicture(std::string_view picture) { return controls::ConvertPicture(picture); }

    // The short date, one space, the time; "Invalid DateTime" for an invalid value.
    std::string FormatDateTime(const QDateTime& value) const;
    // Seconds since the epoch shown in local time; nullopt (a time that cannot be shown)
    // gives "Invalid DateTime".
    std::string FormatFileTime(std::optional<std::int64_t> secondsSinceEpoch) const;
    // Reads a text made by FormatDateTime (or the locale's short date alone) back.
    std::optional<QDateTime> ParseDateTime(std::string_view text) const;

    // A date picture of the toolkit's vocabulary in the Windows one (AP -> tt, a 24-hour h
    // without AM/PM -> H, time zone and milliseconds dropped). Pure.
    static std::string NormalisePicture(std::string_view toolkitPicture);

    static constexpr std::string_view kInvalidText = "Invalid DateTime";

private:
    QLocale locale_;
    NumberSymbols symbols_;
    std::string longDate_;
    std::string shortDate_;
    std::string time_;
    std::string dateSeparator_;
    std::string timeSeparator_;
    DateNames names_;
};

}  // namespace brisquel::controls
