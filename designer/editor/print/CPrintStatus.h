#pragma once

#include <QDialog>

#include "designer/editor/print/PrintEngine.h"

class QLabel;
class QProgressBar;

namespace brisquel::designer {

// The "Printing" window of an interactive print: which copy is going out, its percentage, and
// Cancel. While it is up the window it belongs to is disabled; Cancel stops the print after
// the page being drawn. Controls carry their dialog ids (1140 progress, 1055 percentage,
// 1058 device text, 1060 spare text, 1052 animation, 2 Cancel). GUI thread only.
class CPrintStatus final : public QDialog, public PrintProgress {
    Q_OBJECT
public:
    explicit CPrintStatus(QWidget* parent = nullptr);

    void Begin(int copies, const std::string& document, const std::string& device) override;
    void Page(int page, int percent) override;
    bool Cancelled() override;
    void End() override;

    bool userAbort = false;

private:
    QProgressBar* progress_ = nullptr;
    QProgressBar* animation_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* device_ = nullptr;
};

}  // namespace brisquel::designer
