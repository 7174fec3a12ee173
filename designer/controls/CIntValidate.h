#pragma once

#include "designer/controls/CEditValidate.h"

namespace brisquel::designer {

// Integers: an empty text becomes "0"; a '-' only first. Other characters are kept out by the
// edit's valid characters.
class CIntValidate : public CEditValidate {
public:
    QString Validate(QString& text) const override;
};

}  // namespace brisquel::designer
