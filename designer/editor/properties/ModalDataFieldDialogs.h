#pragma once

#include "designer/editor/properties/DataFieldDialogs.h"

namespace brisquel::designer {

class CDrawDoc;

// The data-field dialogs as the user sees them: "Data Field" for a new field and "Data Field
// List", both modal. A change of the field list marks the label modified (the fields are
// stored with it).
class ModalDataFieldDialogs : public DataFieldDialogs {
public:
    explicit ModalDataFieldDialogs(CDrawDoc& doc) : doc_(doc) {}

    std::optional<NewField> EditNewField(QWidget* parent) override;
    void ShowList(QWidget* parent, QPlainTextEdit* target) override;

private:
    CDrawDoc& doc_;
};

}  // namespace brisquel::designer
