#pragma once

#include <memory>

#include "designer/editor/properties/DataFieldDialogs.h"
#include "designer/editor/view/PanelSink.h"
#include "platform/ui/Prompter.h"

class QWidget;

namespace brisquel::designer {

class CLineProperty;
class CNetworkView;
class CTextForm;

// The object panels the editing view drives: the line and shape panel and the text panel,
// made as children of `parent` (the main window places them in its object panel group).
// Both start showing the tools' defaults.
class CPropertyPanels : public PanelSink {
public:
    CPropertyPanels(CNetworkView& view, ui::Prompter& prompter, QWidget* parent,
                    std::unique_ptr<DataFieldDialogs> dataFields);
    ~CPropertyPanels() override;

    CLineProperty* LinePanel() const { return line_; }
    CTextForm* TextPanel() const { return text_; }

    void LoadLineDefaults(int shapeValue) override;
    void LoadLineFromObject(CDrawObj& object) override;
    void LoadTextDefaults() override;
    void LoadTextFromObject(CDrawText& text) override;

private:
    std::unique_ptr<DataFieldDialogs> dataFields_;
    CLineProperty* line_;  // owned by the parent widget
    CTextForm* text_;      // owned by the parent widget
};

}  // namespace brisquel::designer
