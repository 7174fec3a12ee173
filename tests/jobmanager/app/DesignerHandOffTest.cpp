// The label designer hand-off with a stub designer that prints what a designer prints.
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "tests/jobmanager/app/AppFixture.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;

class DesignerHandOffTest : public MainDialogFixture {
protected:
    // A designer that writes a warning on standard error, a line that is no file, then the
    // path of its first argument (or of a file of its own when it got none), and exits.
    fs::path StubDesigner() {
        const fs::path stub = root.path() / "bin" / "glimmerpad";
        fs::create_directories(stub.parent_path());
        std::ofstream(stub) << "#!/bin/sh\n"
                               "echo \"warning: /etc/passwd is not a label\" >&2\n"
                               "echo \"Opening label\"\n"
                               "if [ $# -gt 0 ]; then echo \"$1\"; else echo \"" +
                                   (root.path() / "fresh.qlb").string() +
                                   "\"; fi\n"
                                   // Written aside and renamed, so the test never reads it half written.
                                   "echo \"args=$#\" > \"" +
                                   (root.path() / "args.tmp").string() + "\" && mv \"" +
                                   (root.path() / "args.tmp").string() + "\" \"" +
                                   (root.path() / "args.txt").string() + "\"\n";
        std::ofstream(root.path() / "fresh.qlb") << "label";
        fs::permissions(stub, fs::perms::owner_all);
        return stub;
    }
    std::unique_ptr<CSpindlecastDlg> OpenWithDesigner(const fs::path& designer) {
        fake->SetResult("dllGetFirstPrinter", 1);
        fake->SetResult("dllGetNextPrinter", 1);
        DialogOptions options;
        options.library = FAKE_DEVICE_LIB;
        options.prompter = &prompter;
        options.designer = designer;
        auto dialog = std::make_unique<CSpindlecastDlg>(app, std::move(options));
        dialog->Start();
        EXPECT_TRUE(PumpUntil([&] { return dialog->Ready(); }));
        app.Profile().WriteInt("Queue", 1);
        dialog->OnFileNew();
        return dialog;
    }
    static void SetLabelField(CSpindlecastDlg& dialog, const std::string& text) {
        dialog.findChild<QLineEdit*>("1006")->setText(QString::fromStdString(text));
    }
    std::string Args() const {
        std::ifstream in(root.path() / "args.txt");
        std::string line;
        std::getline(in, line);
        return line;
    }
};

TEST_F(DesignerHandOffTest, TheLabelDocumentGoesInAndItsPathComesBack) {
    auto dialog = OpenWithDesigner(StubDesigner());
    const fs::path label = root.path() / "Labels" / "Front Cover.QLB";
    fs::create_directories(label.parent_path());
    std::ofstream(label) << "label";
    SetLabelField(*dialog, label.string());
    dialog->findChild<QPushButton*>("1007")->click();
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(root.path() / "args.txt"); }));
    EXPECT_EQ(Args(), "args=1");  // the path as one argument, its case kept
    ASSERT_TRUE(PumpUntil([&] { return dialog->ActiveList()->GetJob(0)->LabelFile == label.string(); }));
    PumpFor(std::chrono::milliseconds(200));
    // Neither the warning on standard error nor the other line became the label.
    EXPECT_EQ(dialog->ActiveList()->GetJob(0)->LabelFile, label.string());
    EXPECT_TRUE(prompter.MessageTexts().empty());
    CloseAndWait(*dialog);
}

TEST_F(DesignerHandOffTest, AnotherFieldStartsTheDesignerWithoutArguments) {
    auto dialog = OpenWithDesigner(StubDesigner());
    SetLabelField(*dialog, (root.path() / "picture.jpg").string());
    dialog->findChild<QPushButton*>("1007")->click();
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(root.path() / "args.txt"); }));
    EXPECT_EQ(Args(), "args=0");
    ASSERT_TRUE(PumpUntil(
        [&] { return dialog->ActiveList()->GetJob(0)->LabelFile == (root.path() / "fresh.qlb").string(); }));
    CloseAndWait(*dialog);
}

TEST_F(DesignerHandOffTest, AMissingDesignerIsReported) {
    auto dialog = OpenWithDesigner(root.path() / "bin" / "no-designer");
    dialog->findChild<QPushButton*>("1007")->click();
    EXPECT_EQ(prompter.MessageTexts(),
              std::vector<std::string>{"Error starting Glimmerpad labeling software"});
    CloseAndWait(*dialog);
}

}  // namespace
}  // namespace brisquel::jobmanager::test
