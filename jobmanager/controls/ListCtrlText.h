#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

// Small text helpers shared by the source files of the owner-drawn list.
namespace brisquel::controls::list_detail {

inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Headings joined by "|": an empty string has none, n separators give n + 1.
inline QStringList SplitHeadings(const std::string& headings) {
    if (headings.empty()) return {};
    return QString::fromStdString(headings).split(QLatin1Char('|'));
}

}  // namespace brisquel::controls::list_detail
