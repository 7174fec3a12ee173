/*
 * Tests the zoomable label view in a window of known size, and printing from it to a file. The
 * fixture builds a 4 by 2 inch label, shows it and fits it, so that zoom factors and pixel sizes
 * can be compared with exact numbers. The print test sends two copies to a file, decodes the
 * result with a simulated printer and checks that the queue's backend was not opened or written
 * to.
 */
#include "designer/editor/print/CZoomView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>

#include "designer/document/DrawRect.h"
#include "designer/editor/print/FixPrintFile.h"
#include "platform/ui/ScriptedPrompter.h"
#include "sim/printer/decoder/PrintSimulator.h"

#include "designer/editor/undo/UndoManager.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// A sheet with one rectangular area of 4 x 2 inches.
CTemplateFile WideSheet() {
    CTemplateFile t;
    t.kind = CTemplateFile::Sheet;
    t.areaCount = 1;
    t.pageWidth = 5;
    t.pageHeight = 3;
    CTemplateFile::CTemplateObject o;
    o.areaNumber = 1;
    o.shape = CTemplateFile::Rectangle;
    o.x = 2.5;
    o.y = 1.5;
    o.widthOrDiameter = 4;
    o.heightOrHoleDiameter = 2;
    t.objects.push_back(o);
    return t;
}

class ZoomViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the global undo manager and the templates are in place before the
        // document is created, and the view has its size before ZoomToFit uses it. The document
        // gets a pointer to templates_, which therefore must not go away first.
        SetTheUndoManager(&undo_);
        templates_ = {WideSheet()};
        doc_.SetTemplates(&templates_);
        doc_.OnNewDocument();
        view_ = std::make_unique<CZoomView>(doc_);
        // No frame and permanent scroll bars keep the usable size from changing with the zoom.
        view_->setFrameShape(QFrame::NoFrame);
        view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        view_->resize(400, 400);
        view_->show();
        view_->InitZoom();
        view_->ZoomToFit();
    }
    void TearDown() override {
        // The view goes before the document it was built on, and the global pointer is cleared
        // while undo_ still exists.
        view_.reset();
        SetTheUndoManager(nullptr);
    }

    test::TempRoot root_;
    CUndoManager undo_;
    std::vector<CTemplateFile> templates_;
    CDrawDoc doc_;
    std::unique_ptr<CZoomView> view_;
};

TEST_F(ZoomViewTest, StartsAsTheFittedLabelWithItsDocumentTitle) {
    EXPECT_EQ(view_->documentTitle, "Glimmerpad Label ");
    EXPECT_DOUBLE_EQ(view_->zoomFactor, 0.99);
    EXPECT_EQ(view_->logicalResolution, QSize(300, 300));
    // 4 by 2 inches at 300 units per inch gives 1200 by 600.
    EXPECT_EQ(view_->TotalLogicalSize(), QSize(1200, 600));
    // A 2:1 area in a square window is fitted by its width (the window's outer size).
    EXPECT_EQ(view_->TotalDeviceSize(), QSize(396, 198));
    EXPECT_EQ(view_->GetLogicalCenter(), QPoint(0, 0));
}

TEST_F(ZoomViewTest, ZoomInTwiceAndOutTwiceKeepsTheClickedPointCentred) {
    // A window as wide as the area, so that the zoomed label can scroll on both axes.
    view_->resize(400, 200);
    view_->ZoomToFit();
    const QPoint clicked(50, -20);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(view_->ZoomIn(&clicked, 1.25));
        const QPoint centre = view_->GetLogicalCenter();
        // Scrolling moves by whole pixels. At factor 1.2375 the 1200 units cover 495 pixels, about
        // 2.4 units for each pixel, hence the tolerance of 3.
        EXPECT_NEAR(centre.x(), clicked.x(), 3) << "zoom in " << i;
        EXPECT_NEAR(centre.y(), clicked.y(), 3) << "zoom in " << i;
    }
    EXPECT_NEAR(view_->zoomFactor, 0.99 * 1.25 * 1.25, 1e-12);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(view_->ZoomOut(&clicked, 1.25));
    EXPECT_NEAR(view_->zoomFactor, 0.99, 1e-12);
    EXPECT_TRUE(view_->ZoomToFit());
    EXPECT_EQ(view_->GetLogicalCenter(), QPoint(0, 0));
}

TEST_F(ZoomViewTest, ZoomStopsAtItsBounds) {
    // From 0.99, 19 steps of 1.25 already pass 64, and the way back to 0.05 takes 33, so both
    // loops run well into the limit, where the factor is set to the bound itself.
    for (int i = 0; i < 60; ++i) view_->ZoomIn(nullptr, 1.25);
    EXPECT_DOUBLE_EQ(view_->zoomFactor, 64.0);
    EXPECT_GT(view_->TotalDeviceSize().width(), 0);
    for (int i = 0; i < 80; ++i) view_->ZoomOut(nullptr, 1.25);
    EXPECT_DOUBLE_EQ(view_->zoomFactor, 0.05);
}

TEST_F(ZoomViewTest, ZoomModeSetsTheCursor) {
    view_->SetZoomMode(1);
    EXPECT_EQ(view_->zoomMode, 1);
    EXPECT_NE(view_->viewport()->cursor().shape(), Qt::ArrowCursor);
    view_->SetZoomMode(0);
    EXPECT_EQ(view_->viewport()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace brisquel::designer

namespace brisquel::designer {
namespace {

class FileChooser final : public PrintChooser {
public:
    explicit FileChooser(std::string file) : file_(std::move(file)) {}
    // Ignores the offered printer and picks the fixed device with two copies.
    std::optional<PrintChoice> Choose(const std::string&) override {
        PrintChoice choice;
        choice.printer = std::string(kFixedPrintDevice);
        choice.copies = 2;
        choice.outputFile = file_;
        return choice;
    }

private:
    std::string file_;
};

// The queue's backend: print to file must leave it alone.
class UntouchedQueue final : public PrintBackend {
public:
    std::optional<PrintDevice> OpenPrinter(const std::string&, std::string*) override { return Touched(); }
    int StartDocument(const PrintDevice&, const PrintDocument&, std::string*) override {
        // The comma operator sets the flag and then yields the failure value.
        return Touched(), 0;
    }
    bool WritePage(const QImage&, std::string*) override { return Touched(), false; }
    bool EndDocument(std::string*) override { return Touched(), false; }
    void AbortDocument() override {}
    bool touched = false;

private:
    // nullopt converts to any std::optional, so OpenPrinter can return this call directly.
    std::nullopt_t Touched() {
        touched = true;
        return std::nullopt;
    }
};

TEST_F(ZoomViewTest, PrintToFileWritesThePrinterReadyStream) {
    // A filled shape on the label, so the stream carries dots.
    auto band = std::make_unique<CDrawRect>(LabelRect{-400, 200, 400, -200});
    band->shape = CDrawRect::roundRectangle;
    band->roundness = {60, 60};
    band->fillKind = 4;  // linear gradient
    band->fillColour = 0xFFF5A623;
    band->fillColour2 = 0xFFD0021B;
    // Ownership passes to the document, so band must not be used afterwards.
    doc_.AddObject(std::move(band));
    const auto file = root_ / "label.prn";
    FileChooser chooser(file.string());
    UntouchedQueue unused;
    ui::ScriptedPrompter prompter;
    EXPECT_EQ(view_->Print(chooser, unused, prompter, ""), 1);
    EXPECT_TRUE(prompter.MessageTexts().empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // One printer job per copy, decoded as the printer would, with ink on each page.
    sim::printer::PrintSimulator printer(sim::printer::PrintParams{});
    std::string error;
    ASSERT_TRUE(printer.Run(bytes, &error)) << error;
    ASSERT_EQ(printer.Pages().size(), 2u);
    for (const auto& page : printer.Pages()) EXPECT_FALSE(page.swaths.empty());
    // The model's fix-up was applied: running it again changes nothing.
    EXPECT_EQ(FixPrintBytes(bytes, kFixedPrintDevice), bytes);
    EXPECT_FALSE(unused.touched);
}

}  // namespace
}  // namespace brisquel::designer
