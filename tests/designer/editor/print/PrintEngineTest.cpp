/*
 * Runs the print engine on a small disc label and checks what it sends to a backend that records
 * instead of printing. The engine opens the printer, starts a document, draws and writes one page
 * per copy, and ends or aborts the job, reporting progress on the way. The recorded calls, page
 * images and serial values show the order of these steps, the place of the label on the page and
 * the stepping of the data fields. The field list and the undo manager are global, so the fixture
 * sets them up and clears them around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "DiscPrinterTemplate.h"
#include "designer/document/DataField.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/DrawRect.h"
#include "designer/editor/print/PrintEngine.h"
#include "designer/editor/undo/UndoManager.h"
#include "platform/settings/Key.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// Records what the engine sends: the pages (with the serial field's value at each page) and
// the order of the calls.
class RecordingBackend final : public PrintBackend {
public:
    // Knows a single printer, "Label"; another name is the way to make opening fail. The two
    // resolutions differ on purpose of the checks: a mix-up of the axes would change the page size
    // and the pixel positions.
    std::optional<PrintDevice> OpenPrinter(const std::string& printer, std::string* error) override {
        calls.push_back("open " + printer);
        if (printer != "Label") {
            *error = "unknown";
            return std::nullopt;
        }
        return PrintDevice{printer, 100, 50};
    }
    int StartDocument(const PrintDevice&, const PrintDocument& document, std::string* error) override {
        calls.push_back("start " + document.name);
        // The parameter hides the member of the same name, so the copy needs this->.
        this->document = document;
        if (refuseStart) *error = "refused";
        // Zero means that no job was started; a started one has a positive number, here 42.
        return refuseStart ? 0 : 42;
    }
    bool WritePage(const QImage& page, std::string*) override {
        pages.push_back(page);
        // Reads the global list at the moment the page arrives, which shows whether the fields
        // were stepped before or after the page was written.
        serials.push_back(TheDataFieldList().empty() ? 0 : TheDataFieldList()[0].serial);
        return true;
    }
    bool EndDocument(std::string*) override {
        calls.push_back("end");
        return true;
    }
    void AbortDocument() override { calls.push_back("abort"); }

    bool refuseStart = false;
    PrintDocument document;
    std::vector<std::string> calls;
    std::vector<QImage> pages;
    std::vector<std::uint64_t> serials;
};

// Records the progress calls and can ask for a stop. With cancelAfter at 1, Cancelled turns true
// as soon as page 1 has been reported; at 0 it never does.
class ScriptedProgress final : public PrintProgress {
public:
    void Begin(int copies, const std::string& document, const std::string& device) override {
        begun = std::to_string(copies) + " " + document + "on " + device;
    }
    void Page(int page, int percent) override { percents.push_back(percent), lastPage = page; }
    bool Cancelled() override { return cancelAfter > 0 && lastPage >= cancelAfter; }
    void End() override { ++ended; }

    int cancelAfter = 0;
    int lastPage = 0;
    int ended = 0;
    std::string begun;
    std::vector<int> percents;
};

class PrintEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTheUndoManager(&undo_);
        templates_.push_back(testing::DiscPrinter("1.5"));
        doc_.SetTemplates(&templates_);
        doc_.OnNewDocument();
        doc_.SetBackgroundColor(0x0000FF);  // red in COLORREF order
        DATAFIELD serial = NewDataField(TheDataFieldList());
        serial.kind = DFT_SERIAL;
        serial.serial = 7;
        TheDataFieldList() = {serial};
    }
    // The field list isn't a member of the fixture, so a field left in it would be carried into
    // the next test and become its first entry.
    void TearDown() override {
        TheDataFieldList().clear();
        SetTheUndoManager(nullptr);
    }

    test::TempRoot root_;
    CUndoManager undo_;
    std::vector<CTemplateFile> templates_;
    CDrawDoc doc_;
    RecordingBackend backend_;
    ScriptedProgress progress_;
};

// Traces three copies: serial 7 steps to 8, 9 and 10, and stays at 10 afterwards, which marks the
// document as modified. The percentages are whole numbers rounded down, 1 of 3 giving 33 and 2 of
// 3 giving 66.
TEST_F(PrintEngineTest, EachCopyIsAPageWithTheNextDataFieldValues) {
    PrintRequest request;
    request.printer = "Label";
    request.copies = 3;
    const PrintOutcome outcome = PrintLabel(doc_, request, backend_, &progress_);
    EXPECT_EQ(outcome.jobId, 42);
    EXPECT_FALSE(outcome.aborted);
    ASSERT_EQ(backend_.pages.size(), 3u);
    // Recorded after each page was drawn: the field had stepped on once per page.
    EXPECT_EQ(backend_.serials, (std::vector<std::uint64_t>{8, 9, 10}));
    EXPECT_EQ(TheDataFieldList()[0].serial, 10u);
    EXPECT_TRUE(doc_.IsModified());
    EXPECT_EQ(progress_.percents, (std::vector<int>{33, 66, 100}));
    // The space before "on" is the end of the document name itself, as the recorded "start" call
    // below shows.
    EXPECT_EQ(progress_.begun, "3 Glimmerpad Label on Label");
    EXPECT_EQ(progress_.ended, 1);
    EXPECT_EQ(backend_.calls, (std::vector<std::string>{"open Label", "start Glimmerpad Label ", "end"}));
    // The page at the printer's resolution and the template's size; the label shifted by the
    // default calibration (0.0178 inch: 1 pixel at 100 dpi, 0 at 50 dpi).
    const QImage& page = backend_.pages[0];
    // 2 inches at 100 and 50 dpi make 200 x 100 pixels with the disc's centre near (100, 50).
    // Along x the hole reaches 25 pixels from it and the disc 75, so 60 pixels out is on the
    // label.
    EXPECT_EQ(page.size(), QSize(200, 100));
    EXPECT_EQ(page.pixel(100, 50), qRgb(255, 255, 255));  // the hole
    EXPECT_EQ(page.pixel(100 + 60, 50), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(0, 50), qRgb(255, 255, 255));  // outside the disc
}

// The stop is noticed between copies: the page already written stays sent, the job is aborted
// instead of ended, and the caller still gets its number.
TEST_F(PrintEngineTest, CancelAfterTheFirstCopyAbortsTheJobKeepingItsId) {
    PrintRequest request;
    request.printer = "Label";
    request.copies = 3;
    progress_.cancelAfter = 1;
    const PrintOutcome outcome = PrintLabel(doc_, request, backend_, &progress_);
    EXPECT_EQ(outcome.jobId, 42);
    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(backend_.pages.size(), 1u);
    EXPECT_EQ(backend_.calls.back(), "abort");
    EXPECT_EQ(progress_.ended, 1);
}

// -1 is a printer that can't be opened, -2 a document that can't be started. Progress is closed in
// the second case as well, so a progress window wouldn't be left standing.
TEST_F(PrintEngineTest, FailuresGiveMinusOneAndMinusTwo) {
    PrintRequest request;
    request.printer = "Nowhere";
    EXPECT_EQ(PrintLabel(doc_, request, backend_).jobId, -1);
    request.printer = "Label";
    backend_.refuseStart = true;
    EXPECT_EQ(PrintLabel(doc_, request, backend_, &progress_).jobId, -2);
    EXPECT_TRUE(backend_.pages.empty());
    EXPECT_EQ(progress_.ended, 1);
}

TEST_F(PrintEngineTest, PictureIsOnePageOfBackgroundAndTheAreaIsPutBack) {
    const std::string picture = (root_ / "disc art.png").string();
    QImage art(50, 50, QImage::Format_RGB32);
    art.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(art.save(QString::fromStdString(picture)));
    // Taken before printing, because the picture page is laid out on a changed area that has to be
    // restored afterwards.
    const PAPERINFO before = doc_.Paper();
    PrintRequest request;
    request.printer = "Label";
    request.picture = picture;
    EXPECT_EQ(PrintLabel(doc_, request, backend_).jobId, 42);
    EXPECT_EQ(backend_.document.name, "Glimmerpad Label : disc art.png");
    ASSERT_EQ(backend_.pages.size(), 1u);
    EXPECT_EQ(backend_.pages[0].pixel(100 + 60, 50), qRgb(0, 0, 255));  // fitted to the disc
    EXPECT_EQ(doc_.Paper(), before);
    EXPECT_EQ(TheDataFieldList()[0].serial, 7u);  // a picture page steps no field
    EXPECT_FALSE(doc_.IsModified());
}

TEST_F(PrintEngineTest, CalibrationOfThePrinterSectionMovesThePage) {
    // The section name is the printer name with its backslashes turned into underscores, so
    // \\srv\disc becomes __srv_disc.
    settings::Key section(settings::Hive::User, "Software\\Glimmerpad\\Glimmerpad\\__srv_disc");
    EXPECT_EQ(ReadPrintOffsets("\\\\srv\\disc").x, 27000);  // nothing stored: no offset
    // As a signed number this would be -1 and end up at 0; read as unsigned it is cut to the upper
    // limit of 54000.
    section.SetDword("XOffset", 4294967295u);               // read as unsigned: far above the range
    section.SetDword("YOffset", 37000);
    const PrintOffsets offsets = ReadPrintOffsets("\\\\srv\\disc");
    EXPECT_EQ(offsets.x, 54000);
    EXPECT_EQ(offsets.y, 37000);

    // The calibration follows the document's printer name, while the request's name decides which
    // device is opened. That is why the two can differ here.
    doc_.SetPrinterName("\\\\srv\\disc");
    PrintRequest request;
    request.printer = "Label";
    ASSERT_EQ(PrintLabel(doc_, request, backend_).jobId, 42);
    // x: (54000 + 1780) / 100000 - 0.27 = 0.2878 inch, 28 pixels at 100 dpi; y: 0.1178 inch,
    // 5 pixels at 50 dpi. The disc (centre 100, 50 and radius 75, 37 pixels unshifted) moves.
    const QImage& page = backend_.pages[0];
    EXPECT_EQ(page.pixel(25 + 28 + 2, 55), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(25 + 28 - 3, 55), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(100 + 28, 55), qRgb(255, 255, 255));  // the hole moved with it
    // 20 pixels up at 50 dpi is 0.4 inch, between the hole's radius of 0.25 and the disc's of
    // 0.75.
    EXPECT_EQ(page.pixel(100 + 28, 55 - 20), qRgb(255, 0, 0));
}

// The file name is joined with a colon and a space after the name's own trailing space. A path
// ending in a slash has no file name and adds nothing.
TEST(PrintDocumentName, AddsThePictureFileName) {
    EXPECT_EQ(PrintDocumentName("Glimmerpad Label ", ""), "Glimmerpad Label ");
    EXPECT_EQ(PrintDocumentName("Glimmerpad Label ", "/x/photo.jpg"), "Glimmerpad Label : photo.jpg");
    EXPECT_EQ(PrintDocumentName("Glimmerpad Label ", "/x/"), "Glimmerpad Label ");
}

}  // namespace
}  // namespace brisquel::designer
