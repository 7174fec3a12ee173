#pragma once

#include <QString>

namespace brisquel::lists {

// The text of a list's progress cell. The format is the caller's, never a printf format:
// each "%d" becomes the percent and "%%" a single "%"; everything else is shown as written.
// An empty format shows the percent with a percent sign ("50%").
QString FormatProgressText(int percent, const QString& format);

}  // namespace brisquel::lists
