/*
 * Checks an integer text for a misplaced minus sign, filling in an empty one.
 */
#include "designer/controls/CIntValidate.h"

#include "designer/controls/ValidateMessages.h"

namespace brisquel::designer {

QString CIntValidate::Validate(QString& text) const {
    if (text.isEmpty()) text = QStringLiteral("0");
    // Searching from position 1 accepts "-5" but catches "--5" and "5-3".
    if (text.indexOf(QLatin1Char('-'), 1) >= 0) return QString::fromLatin1(kInvalidMinus);
    return {};
}

}  // namespace brisquel::designer
