#pragma once

#include <functional>

#include <QDialog>

class QComboBox;

namespace brisquel::designer {

class CNetworkView;
class CTemplateButton;
class CTemplateSelector;

// The template panel, shown for a sheet template: "Select Template" (1057), the template's
// miniature (1244, print flags switched by a click) and the list of its areas (1245), one entry
// per run of objects of one area, named after the run's first object. Choosing an entry makes
// that area current.
class CSubForm1_2 : public QDialog {
    Q_OBJECT
public:
    explicit CSubForm1_2(QWidget* parent = nullptr);

    void SetView(CNetworkView* view) { view_ = view; }

    // Rebuilds the area list for the current template; area 0 becomes current.
    void FillAreaList();
    // An entry chosen as by the user.
    void OnArea(int index);

    std::function<bool(CTemplateSelector& selector)> runSelector;
    std::function<void()> onTemplateChosen;
    void OnSelectTemplate();

    QComboBox* AreaList() const { return areas_; }
    CTemplateButton* TemplateButton() const { return button_; }

private:
    void FitView();

    CNetworkView* view_ = nullptr;
    QComboBox* areas_;
    CTemplateButton* button_;
};

}  // namespace brisquel::designer
