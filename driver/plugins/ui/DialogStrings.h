#pragma once

#include <QString>

namespace brisquel::driver::ui {

// The texts of the status and popup dialogs, by string id. An unknown id gives an empty text.
QString LoadDialogString(int id);

}  // namespace brisquel::driver::ui
