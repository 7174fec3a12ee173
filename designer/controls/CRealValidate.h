#pragma once

#include "designer/controls/CEditValidate.h"

namespace brisquel::designer {

// Decimal numbers: an empty text becomes "0"; at most one decimal point; a '-' only first.
// Letters are kept out by the edit's valid characters and ranges are the owner's business.
class CRealValidate : public CEditValidate {
public:
    QString Validate(QString& text) const override;
};

}  // namespace brisquel::designer
