#pragma once

#include <QString>

namespace brisquel::designer {

// Checks, and may correct, a validating edit's text when the edit loses the focus. The owner of
// the edit creates the validator, hands it to the edit (which does not own it) and deletes it.
// This base accepts any text unchanged.
class CEditValidate {
public:
    virtual ~CEditValidate() = default;

    // Returns the error text to show; empty when the (possibly rewritten) text is valid.
    virtual QString Validate(QString& text) const;
};

}  // namespace brisquel::designer
