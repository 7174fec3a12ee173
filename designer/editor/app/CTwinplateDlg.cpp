#include "designer/editor/app/CTwinplateDlg.h"

#include <cstdio>
#include <filesystem>

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "designer/editor/app/CTwinplateApp.h"
#include "designer/editor/print/CZoomView.h"

namespace brisquel::designer {
namespace {

constexpr const char* kLabelFilter = "Glimmerpad Label (*.qlb)|*.qlb|All Files (*.*)|*.*|";

}  // namespace

CTwinplateDlg::CTwinplateDlg(CTwinplateApp& app, const std::vector<CTemplateFile>& templates,
                             ui::Prompter& prompter, const std::string& printer, QWidget* parent)
    : QMainWindow(parent), app_(app), prompter_(prompter) {
    doc_.SetTemplates(&templates);
    doc_.SetPrinterName(printer);
    doc_.SetForeignFilePrompter(
        [this](const std::string& question) { return prompter_.YesNo(question, "Glimmerpad"); });
    doc_.OnNewDocument();
    setWindowTitle(QString::fromStdString(app.GetBranding().vendorName + "Glimmerpad"));
    auto* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, &CTwinplateDlg::OnFileOpen);
    file->addSeparator();
    file->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);
    view_ = new CZoomView(doc_, this);
    setCentralWidget(view_);
    doc_.onInvalidate = [this] { view_->viewport()->update(); };
    resize(800, 566);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    view_->InitZoom();
    view_->ZoomToFit();
}

CTwinplateDlg::~CTwinplateDlg() = default;

bool CTwinplateDlg::OpenDocument(const std::string& path, bool announce) {
    std::string error;
    const auto full = std::filesystem::absolute(path);
    if (!doc_.OnOpenDocument(full, &error)) {
        prompter_.Ok("Cannot open " + full.string() + ": " + error, "Glimmerpad");
        return false;
    }
    view_->InitZoom();
    view_->ZoomToFit();
    if (announce) {
        std::printf("%s\n", full.c_str());
        std::fflush(stdout);
    }
    return true;
}

void CTwinplateDlg::OnFileOpen() {
    ui::FileRequest request;
    request.caption = "Open";
    request.defaultExtension = "qlb";
    request.filter = kLabelFilter;
    if (const auto path = prompter_.OpenFile(request)) OpenDocument(*path, true);
}

}  // namespace brisquel::designer
