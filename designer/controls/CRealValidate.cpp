/*
 * Rejects a text with two or more points or with a minus after its first character; an empty
 * result means it passed.
 */
#include "designer/controls/CRealValidate.h"

#include "designer/controls/ValidateMessages.h"

namespace brisquel::designer {

QString CRealValidate::Validate(QString& text) const {
    if (text.isEmpty()) text = QStringLiteral("0");
    if (text.count(QLatin1Char('.')) >= 2) return QString::fromLatin1(kTooManyDecimalPoints);
    if (text.indexOf(QLatin1Char('-'), 1) >= 0) return QString::fromLatin1(kInvalidMinus);
    return {};
}

}  // namespace brisquel::designer
