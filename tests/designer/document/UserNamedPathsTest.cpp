// Every reader of a path that comes out of a label or from the user refuses at once what is
// not a small regular file, and takes a relative name beside the label.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <QImage>

#include "designer/document/DataField.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/PictureCache.h"
#include "designer/document/TemplateFile.h"
#include "designer/document/TextFileRead.h"
#include "designer/editor/undo/UndoManager.h"
#include "tests/support/HostilePaths.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Puts readers with different interfaces behind one yes or no answer, so that a single loop can
// try them all on the same paths.
struct Reader {
    const char* name;
    std::function<bool(const fs::path&)> reads;  // true when the reader took the file
};

// Reads through a single data file field and collects the messages shown on the way. The pointer
// must stay valid during the call, because the callback writes through it.
std::string DataFileValue(const fs::path& path, std::vector<std::string>* messages) {
    DATAFIELD field;
    field.label = "/*TAG1*/";
    field.kind = DFT_DATAFILE;
    field.dataFile = path.string();
    DataFieldContext context;
    context.showMessage = [messages](const std::string& m) { messages->push_back(m); };
    return ReadDataFileValue({field}, 0, context);
}

const std::vector<Reader>& Readers() {
    static const std::vector<Reader> readers{
        {"text file", [](const fs::path& p) { return CTextFileRead(p).IsOpen(); }},
        {"data field",
         [](const fs::path& p) {
             // The returned value does not tell an unreadable file from other outcomes, so refusal
             // is recognised by its message. The comparison is exact: a changed wording or a
             // second message would count as having read the file.
             std::vector<std::string> messages;
             DataFileValue(p, &messages);
             // The field's "file not readable" outcome.
             return messages !=
                    std::vector<std::string>{"Invalid DataField Filename specififed in tag /*TAG1*/."};
         }},
        {"template", [](const fs::path& p) { return CTemplateFile().Load(p); }},
        {"picture", [](const fs::path& p) { return !LoadLabelPicture(p.string(), {}).isNull(); }},
        {"label file",
         [](const fs::path& p) {
             // The undo manager is installed before the document is made and outlives it, since
             // locals are destroyed in reverse order. The global pointer is cleared before both
             // go, so it never refers to a dead manager.
             CUndoManager undo;
             SetTheUndoManager(&undo);
             CDrawDoc doc;
             const bool opened = doc.OnOpenDocument(p);
             SetTheUndoManager(nullptr);
             return opened;
         }},
    };
    return readers;
}

// Tries each reader on each hostile path, so a reader added to Readers() is covered without
// further work here.
TEST(UserNamedPaths, EveryReaderRefusesAtOnceWhatIsNotASmallRegularFile) {
    test::TempRoot root;
    const auto hostile = test::MakeHostilePaths(root.path());
    for (const auto& reader : Readers()) {
        for (const auto& path : hostile) {
            SCOPED_TRACE(std::string(reader.name) + " / " + path.what);
            // The time is compared after the reader returns. A slow refusal fails the check, but a
            // read that blocks for good would hang the test.
            const auto start = SteadyClock::now();
            EXPECT_FALSE(reader.reads(path.path));
            EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(1));
        }
    }
}

TEST(UserNamedPaths, ARelativeDataFileIsTakenBesideTheLabelNotFromTheWorkingFolder) {
    test::TempRoot root;
    fs::create_directory(root / "labels");
    // The two files share a name but differ in their first value, so the result shows which one
    // was read: "beside" or "working".
    std::ofstream(root / "labels" / "names.txt") << "beside,the,label";
    std::ofstream(root / "names.txt") << "working,folder";
    const fs::path before = fs::current_path();
    // Makes the wrong file reachable by its bare name. Without this step, a lookup in the working
    // folder would not find the decoy.
    fs::current_path(root.path());

    CUndoManager undo;
    SetTheUndoManager(&undo);
    CDrawDoc doc;
    doc.OnNewDocument();
    // Saving and then opening gives the document a real location, from which GetDocumentFolder
    // supplies the folder used below.
    ASSERT_TRUE(doc.OnSaveDocument(root / "labels" / "disc.qlb"));
    ASSERT_TRUE(doc.OnOpenDocument(root / "labels" / "disc.qlb"));
    EXPECT_EQ(fs::current_path(), root.path());  // opening changes no process-wide state

    DATAFIELD field;
    field.label = "/*TAG1*/";
    field.kind = DFT_DATAFILE;
    field.dataFile = "names.txt";
    field.delimiter = DelimitComma;
    DataFieldContext context;
    context.folder = doc.GetDocumentFolder();
    EXPECT_EQ(ReadDataFileValue({field}, 0, context), "beside");
    SetTheUndoManager(nullptr);
    // The working folder belongs to the whole process, so it is put back for the tests that run
    // later.
    fs::current_path(before);
}

}  // namespace
}  // namespace brisquel::designer
