/*
 * Default check that returns no error whatever the edit holds.
 */
#include "designer/controls/CEditValidate.h"

namespace brisquel::designer {

QString CEditValidate::Validate(QString&) const {
    return {};
}

}  // namespace brisquel::designer
