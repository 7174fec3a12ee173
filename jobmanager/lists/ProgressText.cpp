/*
 * Expands the percent placeholders in one pass from left to right.
 */
#include "jobmanager/lists/ProgressText.h"

namespace brisquel::lists {

QString FormatProgressText(int percent, const QString& format) {
    const QString pattern = format.isEmpty() ? QStringLiteral("%d%%") : format;
    QString text;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // Both characters of a pair are consumed, so "%%d" gives "%d", not a number. A final "%"
        // or an unknown pair is copied unchanged.
        if (pattern[i] == u'%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == u'd') {
                text += QString::number(percent);
                ++i;
                continue;
            }
            if (pattern[i + 1] == u'%') {
                text += u'%';
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

}  // namespace brisquel::lists
