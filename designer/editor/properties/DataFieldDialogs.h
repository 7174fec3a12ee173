#pragma once

#include <optional>

#include <QString>

#include "designer/document/DataField.h"

class QPlainTextEdit;
class QWidget;

namespace brisquel::designer {

// The data-field dialogs the text format page opens: one for a new field, the list with a text
// edit as the place its tags go. Replaceable so that tests answer them.
class DataFieldDialogs {
public:
    virtual ~DataFieldDialogs() = default;

    struct NewField {
        DATAFIELD field;
        QString tag;  // the tag text the dialog showed for the field when it was closed
    };
    // Runs the dialog for a new field; nothing when it was cancelled.
    virtual std::optional<NewField> EditNewField(QWidget* parent) = 0;
    // Runs the list dialog; what it inserts goes into `target`.
    virtual void ShowList(QWidget* parent, QPlainTextEdit* target) = 0;
};

}  // namespace brisquel::designer
