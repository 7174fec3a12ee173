#pragma once

#include <QDialog>

#include "designer/controls/CRealValidate.h"

class QLabel;
class QTreeWidget;

namespace brisquel::designer {

class CAutoEdit;
class CDrawDoc;
class CNumSpinCtrl;
class CTemplateButton;

// "Select Template": the loaded templates in a list (1130), the highlighted one in a template
// button (1244), and the print bleed of a sheet template (1250 "Bleed:", edit 1248, spin 1249,
// unit 1254) in millimetres or inches after the "Units" setting. OK makes the highlighted
// template current and stores the bleed (both through the document, which writes the printer's
// profile); Cancel stores neither.
class CTemplateSelector : public QDialog {
    Q_OBJECT
public:
    explicit CTemplateSelector(QWidget* parent = nullptr);

    // Stores the document and takes its current template; called before the dialog is shown.
    void SetDocument(CDrawDoc* document);

    int TemplateIndex() const { return templateIndex_; }
    double Bleed() const { return bleed_; }
    // Highlights the list row of a template, as a click on it does.
    void SelectTemplate(int index);

    void accept() override;

private:
    void InitControls();
    void ShowBleedControls(int index);
    void OnBleedChanged(const QString& text);

    double bleed_ = 0;
    int templateIndex_ = 0;
    CDrawDoc* document_ = nullptr;
    CRealValidate bleedValidate_;
    int units_ = 1;
    QTreeWidget* list_;
    CTemplateButton* preview_;
    QLabel* bleedLabel_;
    CAutoEdit* bleedEdit_;
    CNumSpinCtrl* bleedSpin_;
    QLabel* unit_;
};

}  // namespace brisquel::designer
