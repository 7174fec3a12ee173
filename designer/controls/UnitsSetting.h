#pragma once

namespace brisquel::designer {

// The designer's "Units" setting (section "Settings" of the user's profile): 0 millimetres,
// 1 inches. Missing means inches, and so does any other value, so that a stray number can
// never make a dialog read every typed value as 0.
int UnitsSetting();

}  // namespace brisquel::designer
