/*
 * Rebuilds the flag word of the shell views from the profile and the application's style. Each
 * read starts afresh, so neither the initial fWin95Classic nor flags given to SetFlags survive it.
 */
#include "jobmanager/controls/CShellSettings.h"

#include <QApplication>
#include <QStyle>

#include "platform/settings/Key.h"

namespace brisquel::controls {

bool CShellSettings::GetSettings() {
    const settings::Key key(settings::Hive::User, "Software\\Trundlebay\\Trundlebay\\Settings");
    flags_ = fShowExtensions | fShowCompColor;
    if (key.GetDword("ShowHiddenFiles").value_or(0) != 0) flags_ |= fShowAllObjects;
    const QStyle* style = QApplication::style();
    if (!style || !style->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick))
        flags_ |= fDoubleClickInWebView;
    return true;
}

}  // namespace brisquel::controls
