/*
 * Checks what the label document does apart from drawing: saving and opening files, choosing a
 * template and its sizes, keeping the object list, and knowing whether it is modified. The fixture
 * joins one document to an undo manager, a list of two templates and a printer name, from which
 * the settings key is formed that tests read and write directly. Damaged, foreign and outdated
 * files are made by saving a good label and altering its bytes, so they depend on the file layout.
 * The data fields live in a list outside the document, which saving reads and opening fills.
 */
#include "designer/document/DrawDoc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>

#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/editor/undo/UndoManager.h"
#include "platform/settings/Key.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// One disc on a 5 in page. A band of 4.72 is taller than either disc used by the fixture, so those
// discs are uncut.
CTemplateFile Printer(double diameter, double hole, double band) {
    CTemplateFile t;
    t.kind = CTemplateFile::Printer;
    t.areaCount = 1;
    t.pageWidth = t.pageHeight = 5;
    CTemplateFile::CTemplateObject disc;
    disc.areaNumber = 1;
    disc.widthOrDiameter = diameter;
    disc.heightOrHoleDiameter = hole;
    disc.bandHeight = band;
    t.objects.push_back(disc);
    return t;
}

class DrawDocTest : public ::testing::Test {
protected:
    // The undo manager is set before the document is used, and the printer name before the
    // templates, because the remembered template is looked up under that printer's key.
    void SetUp() override {
        SetTheUndoManager(&undo_);
        doc_.SetPrinterName("\\\\srv\\disc");
        doc_.SetTemplates(&templates_);
        doc_.OnNewDocument();
    }
    // The global pointer refers to a member of this fixture and must be cleared before that member
    // is destroyed.
    void TearDown() override { SetTheUndoManager(nullptr); }
    settings::Key Profile() {
        // Backslashes separate the levels of a key, so each one in the printer name \\srv\disc is
        // turned into an underscore.
        return settings::Key(settings::Hive::User, "Software\\Glimmerpad\\Glimmerpad\\__srv_disc");
    }

    test::TempRoot root_;
    CUndoManager undo_;
    std::vector<CTemplateFile> templates_{Printer(4.65, 1.5, 4.72), Printer(4.7, 0.9, 4.72)};
    CDrawDoc doc_;
};

TEST_F(DrawDocTest, SavedLabelOpensWithItsOwnDataFieldsOnly) {
    doc_.AddObject(std::make_unique<CDrawRect>(LabelRect{0, 0, 10, 10}));
    TheDataFieldList().push_back(NewDataField(TheDataFieldList()));
    ASSERT_TRUE(doc_.OnSaveDocument(root_ / "a.qlb"));
    EXPECT_FALSE(doc_.IsModified());
    // The second round opens the file over itself: the counts would grow to 2 if opening added to
    // the lists instead of replacing them.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(doc_.OnOpenDocument(root_ / "a.qlb"));
        EXPECT_EQ(TheDataFieldList().size(), 1u);
        EXPECT_EQ(doc_.Objects(0).size(), 1u);
        EXPECT_EQ(doc_.Objects(0)[0]->document, &doc_);
    }
    EXPECT_EQ(doc_.GetPathName(), root_ / "a.qlb");
    EXPECT_EQ(doc_.GetTagRead(), "Glimmerpad_1.7");
}

TEST_F(DrawDocTest, DamagedFileLeavesTheDocumentAsItWas) {
    doc_.AddObject(std::make_unique<CDrawRect>(LabelRect{0, 0, 10, 10}));
    doc_.AddObject(std::make_unique<CDrawRect>(LabelRect{0, 0, 20, 20}));
    ASSERT_TRUE(doc_.OnSaveDocument(root_ / "good.qlb"));
    std::ifstream in(root_ / "good.qlb", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(root_ / "cut.qlb", std::ios::binary) << bytes.substr(0, bytes.size() - 60);

    // A third, unsaved object tells the two states apart: 3 objects mean the document was left
    // alone, while 2 would mean that the file's contents had come in.
    doc_.AddObject(std::make_unique<CDrawRect>(LabelRect{0, 0, 30, 30}));
    std::string error;
    EXPECT_FALSE(doc_.OnOpenDocument(root_ / "cut.qlb", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(doc_.Objects(0).size(), 3u);
    EXPECT_EQ(doc_.GetPathName(), root_ / "good.qlb");
}

// Only the designer's own label: an empty or foreign file is refused, unasked, as a damaged
// one is, and the document stays as it was; the same files open as an empty label or ask.
TEST_F(DrawDocTest, OpeningOnlyADesignerLabelRefusesEmptyAndForeignFilesUnasked) {
    doc_.AddObject(std::make_unique<CDrawRect>(LabelRect{0, 0, 10, 10}));
    ASSERT_TRUE(doc_.OnSaveDocument(root_ / "good.qlb"));
    std::ofstream(root_ / "empty.qlb").close();
    // The designer's own layout under another program's tag.
    std::ifstream in(root_ / "good.qlb", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The length is given because the text holds zero bytes, at which a plain conversion would
    // stop: ten letters of two bytes each.
    const std::string ours("G\0l\0i\0m\0m\0e\0r\0p\0a\0d\0", 20);  // UTF-16 LE
    const auto tag = bytes.find(ours);
    ASSERT_NE(tag, std::string::npos);
    // The other name also has ten letters, so the bytes after it stay in place and nothing but the
    // tag differs.
    bytes.replace(tag, ours.size(), std::string("O\0t\0h\0e\0r\0t\0o\0o\0l\0s\0", 20));
    std::ofstream(root_ / "foreign.qlb", std::ios::binary) << bytes;
    int asked = 0;
    doc_.SetForeignFilePrompter([&asked](const std::string&) {
        ++asked;
        return false;
    });
    for (const auto& [file, reason] : {std::pair{"empty.qlb", "the label file is empty"},
                                       std::pair{"foreign.qlb", "not a label file of this designer"}}) {
        std::string error;
        EXPECT_FALSE(doc_.OnOpenDocument(root_ / file, &error, true)) << file;
        EXPECT_EQ(error, reason);
        EXPECT_EQ(doc_.Objects(0).size(), 1u);
        EXPECT_EQ(doc_.GetPathName(), root_ / "good.qlb");
    }
    EXPECT_EQ(asked, 0);
    // Without the third argument the user is asked. Declining still counts as a successful open,
    // which is why the next step must bring the object back from the good file.
    EXPECT_TRUE(doc_.OnOpenDocument(root_ / "foreign.qlb"));  // declined: an empty label
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(doc_.OnOpenDocument(root_ / "good.qlb", nullptr, true));
    EXPECT_EQ(doc_.Objects(0).size(), 1u);
}

TEST_F(DrawDocTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    ASSERT_TRUE(doc_.OnSaveDocument(root_ / "a.qlb"));
    const auto before = std::filesystem::file_size(root_ / "a.qlb");
    doc_.AddObject(std::make_unique<CDrawRect>(LabelRect{0, 0, 10, 10}));
    std::string error;
    EXPECT_FALSE(doc_.OnSaveDocument(root_ / "missing-folder" / "a.qlb", &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    {
        // The disk fills up halfway through the new contents (for root as for anyone).
        test::FileSizeLimit full(before / 2);
        // The limit ends with this block, so the later checks work with normal files again.
        EXPECT_FALSE(doc_.OnSaveDocument(root_ / "a.qlb", &error));
    }
    EXPECT_FALSE(error.empty());
    // The document has gained an object since the first save, so an unchanged size speaks for the
    // old contents, not for a new or half-written file.
    EXPECT_EQ(std::filesystem::file_size(root_ / "a.qlb"), before);
}

TEST_F(DrawDocTest, TemplateIndexOutOfRangeFallsBackToTheProfileThenZero) {
    Profile().SetDword("Template", 1);
    ASSERT_TRUE(doc_.OnSaveDocument(root_ / "a.qlb"));
    // A file that remembers a template this machine does not have.
    std::ifstream in(root_ / "a.qlb", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The index is stored as four bytes, lowest first, at offset 32. With two templates the valid
    // values are 0 and 1, so 2 is the first one out of range.
    bytes[32] = 2;  // template index = count of templates
    bytes[33] = bytes[34] = bytes[35] = 0;
    std::ofstream(root_ / "b.qlb", std::ios::binary) << bytes;
    ASSERT_TRUE(doc_.OnOpenDocument(root_ / "b.qlb"));
    // The file's 2 is refused and the profile's 1 taken. Below, the profile's own 7 is out of
    // range too, so the result is 0, which is also written back to the profile.
    EXPECT_EQ(doc_.GetTemplateIndex(), 1);
    Profile().SetDword("Template", 7);
    doc_.SetTemplates(&templates_);
    CDrawDoc other;
    other.SetPrinterName("\\\\srv\\disc");
    other.SetTemplates(&templates_);
    EXPECT_EQ(other.GetTemplateIndex(), 0);
    EXPECT_EQ(Profile().GetDword("Template"), 0u);
}

TEST_F(DrawDocTest, DiametersComeFromTheProfileOrTheTemplate) {
    Profile().SetDword("Template", 0);
    EXPECT_DOUBLE_EQ(doc_.GetOuterDiameter(), 4.65);
    EXPECT_DOUBLE_EQ(doc_.GetInnerDiameter(), 1.5);
    EXPECT_DOUBLE_EQ(doc_.GetTemplateBleed(), 0.13);
    // With true the value also goes to the profile, in thousandths of an inch: 0.85 becomes 850.
    doc_.SetInnerDiameter(0.85, true);
    EXPECT_EQ(Profile().GetDword("InnerDia"), 850u);

    std::vector<CTemplateFile> empty{CTemplateFile{}};
    CDrawDoc bare;
    bare.SetTemplates(&empty);
    // A template without objects has no disc to measure, so a built-in diameter is the answer.
    EXPECT_DOUBLE_EQ(bare.GetOuterDiameter(), 4.7);
}

TEST_F(DrawDocTest, BestPrinterObjectPrefersTheLaterTieAndTheSameCut) {
    CTemplateFile t = Printer(4.7, 1.5, 4.72);
    t.objects.push_back(t.objects[0]);
    CTemplateFile::CTemplateObject cut = t.objects[0];
    cut.bandHeight = 2.3;
    t.objects.push_back(cut);
    std::vector<CTemplateFile> list{t};
    CDrawDoc doc;
    doc.SetTemplates(&list);
    doc.SetOuterDiameter(4.7, false);
    doc.SetInnerDiameter(1.5, false);
    doc.SetBusDiameter(4.72, false);
    // Objects 0 and 1 fit equally well and the later one wins. Object 2 has the same diameters but
    // is cut, while a band of 4.72 leaves this 4.7 in document whole.
    EXPECT_EQ(doc.FindPrinterTemplateObject(), 1);
    doc.SetBusDiameter(1.0, false);  // the document is cut now: only the cut object fits
    // The cut object is chosen although its band is 2.3 and not 1.0: being cut at all is what has
    // to agree.
    EXPECT_EQ(doc.FindPrinterTemplateObject(), 2);
}

TEST_F(DrawDocTest, BackgroundPictureFitsOnADiscPrinterAndKeepsColourTwo) {
    doc_.SetBackgroundColor2(0x123456);
    doc_.SetBackgroundPicture("/pics/a.png");
    EXPECT_EQ(doc_.GetPictureFit(), 1);
    EXPECT_EQ(doc_.GetPictureWrapMode(), 4);
    EXPECT_EQ(doc_.GetBackgroundColor2(), 0x123456u);
}

TEST_F(DrawDocTest, UndoingBackToTheSavedStateIsCleanAgain) {
    ASSERT_TRUE(doc_.OnSaveDocument(root_ / "a.qlb"));
    (new CAction(&doc_, 1, true, "Move"))->Execute();
    // One action and one undo lead back to the point of the save, so the document must not merely
    // stay modified because something happened.
    undo_.Undo(&doc_, 1);
    EXPECT_FALSE(doc_.IsModified());
}

TEST_F(DrawDocTest, NewKeepsTheCurrentArea) {
    doc_.currentArea = 2;
    doc_.AddObject(std::make_unique<CDrawRect>());
    doc_.OnNewDocument();
    EXPECT_EQ(doc_.currentArea, 2);
    EXPECT_TRUE(doc_.Objects().empty());
}

TEST_F(DrawDocTest, ObjectListOperations) {
    CDrawObj* a = doc_.AddObject(std::make_unique<CDrawRect>());
    CDrawObj* b = doc_.AddObject(std::make_unique<CDrawRect>());
    EXPECT_EQ(doc_.GetNextObject(a), b);
    EXPECT_EQ(doc_.GetNextObject(b), nullptr);
    // Positions count from 1, which leaves 0 to mean that the object is not in the list, as
    // checked at the end.
    EXPECT_EQ(CDrawDoc::IndexOfObject(doc_.Objects(), b), 2);
    std::vector<CDrawObj*> told;
    doc_.onObjectRemoved = [&](CDrawObj* o) { told.push_back(o); };
    // Ownership passes to the caller, so the pointer a stays valid for the comparisons below as
    // long as removed lives.
    auto removed = doc_.RemoveObject(a);
    EXPECT_EQ(removed.get(), a);
    EXPECT_EQ(told, std::vector<CDrawObj*>{a});
    EXPECT_EQ(CDrawDoc::IndexOfObject(doc_.Objects(), a), 0);
}

TEST_F(DrawDocTest, OpenedTextShowsTheFileDataFieldValues) {
    DATAFIELD serial = NewDataField(TheDataFieldList());
    serial.kind = DFT_SERIAL;
    // The value needs more than 32 bits, so a serial cut short in the file would come back with
    // another width.
    serial.serial = 12345678901234ULL;
    TheDataFieldList().push_back(serial);
    auto* text =
        static_cast<CDrawText*>(doc_.AddObject(std::make_unique<CDrawText>(LabelRect{0, 100, 1000, 0})));
    text->text = serial.label;
    // The text was set after the object was added, so its path has to be rebuilt by hand before it
    // is measured.
    text->RecalcPath();
    const double substitutedWidth = text->textPath.boundingRect().width();
    ASSERT_TRUE(doc_.OnSaveDocument(root_ / "f.qlb"));

    // With the list emptied, the value can come from nowhere but the file.
    TheDataFieldList().clear();
    ASSERT_TRUE(doc_.OnOpenDocument(root_ / "f.qlb"));
    const auto* opened = static_cast<const CDrawText*>(doc_.Objects(0)[0].get());
    // Equal widths mean that the path was built with the file's field value; built before the
    // fields were in place, it would have the width of the bare label.
    EXPECT_DOUBLE_EQ(opened->textPath.boundingRect().width(), substitutedWidth);
}

}  // namespace
}  // namespace brisquel::designer
