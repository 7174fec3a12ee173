#pragma once

#include <string>
#include <vector>

#include <QMainWindow>

#include "designer/document/DrawDoc.h"
#include "platform/ui/Prompter.h"

namespace brisquel::designer {

class CTwinplateApp;
class CZoomView;

// The designer's main window as a plain shell: the current label area in a zoom view,
// File > Open and Exit. Each document opened by the user is announced on standard output.
class CTwinplateDlg : public QMainWindow {
    Q_OBJECT
public:
    CTwinplateDlg(CTwinplateApp& app, const std::vector<CTemplateFile>& templates, ui::Prompter& prompter,
                  const std::string& printer, QWidget* parent = nullptr);
    ~CTwinplateDlg() override;

    CDrawDoc& Document() { return doc_; }
    CZoomView& View() { return *view_; }
    // Opens a label; `announce` writes its full path to standard output when it opened.
    bool OpenDocument(const std::string& path, bool announce);

private:
    void OnFileOpen();

    CTwinplateApp& app_;
    ui::Prompter& prompter_;
    CDrawDoc doc_;
    CZoomView* view_ = nullptr;
};

}  // namespace brisquel::designer
