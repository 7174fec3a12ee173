/*
 * Drives the designer's main window with commands, keys, mouse events and scripted answers, then
 * checks the document, the panels and the messages that result. The fixture builds the application
 * object and the window at the first call of Window(), so templates, settings and branding have to
 * be prepared before it; resetting window_ makes the next call build a fresh pair. Answers and
 * paths are queued in prompter_ before the action that asks for them, and its log is read
 * afterwards. Modal dialogs are handled by a zero-delay timer set before the command, because the
 * command does not return until the dialog closes.
 */
#include "designer/editor/app/CTwinplateDlg.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include "designer/controls/CColourPicker.h"
#include "designer/controls/CImageButton.h"
#include "designer/controls/CTemplateSelector.h"
#include "designer/controls/CToolTipDialog.h"
#include "designer/controls/ControlId.h"
#include "designer/document/DrawRect.h"
#include "designer/editor/app/CTwinplateApp.h"
#include "designer/editor/app/MainCommands.h"
#include "designer/editor/panels/CSubForm1_1.h"
#include "designer/editor/panels/CSubForm1_2.h"
#include "designer/editor/panels/CSubForm2_1.h"
#include "designer/editor/panels/CSubForm2_2.h"
#include "designer/editor/print/CPrinterSettings.h"
#include "designer/editor/properties/CLineProperty.h"
#include "designer/editor/view/CDrawTool.h"
#include "designer/editor/view/CNetworkView.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "platform/settings/Key.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/designer/controls/TemplateFixtures.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

using ui::PromptAnswer;

// A sheet template with one rectangular area. If 2.5 and 1.5 were a corner, the 4 by 2 area would
// run off the 5 by 3 page; taken as the centre they leave 0.5 on each side. The page size is what
// the image export test turns into pixels.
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

// What the window is built from is declared before window_, so it also outlives the window when
// the members are destroyed in reverse order.
class MainWindowTest : public ::testing::Test {
protected:
    // The tool state is shared by the whole process, so it is reset here; otherwise a tool chosen
    // in one test would still be chosen in the next. The Qt application has to exist before any
    // widget is made.
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        TheToolState() = ToolState();
        templates_ = {WideSheet()};
    }
    // Made on demand so a test can set the branding first.
    CTwinplateDlg& Window() {
        // After window_.reset() the next call builds a new application object and a new window,
        // while root_, prompter_ and announced_ carry on. Tests use this to reopen files they
        // saved, and clear announced_ themselves where old entries would disturb a check.
        if (!window_) {
            app_.reset();  // one application object at a time: it installs the undo manager
            app_ = std::make_unique<CTwinplateApp>();
            window_ = std::make_unique<CTwinplateDlg>(*app_, templates_, prompter_, "");
            window_->announce = [this](const std::string& path) { announced_.push_back(path); };
            window_->show();
        }
        return *window_;
    }
    void TearDown() override {
        // The window goes first because it was built on *app_.
        window_.reset();
        app_.reset();
    }
    std::string Path(const std::string& name) { return (root_ / name).string(); }
    // A label with one rectangle, saved through the window's Save As.
    std::string SavedLabel(const std::string& name) {
        // This adds to whatever the document already holds. On an empty label the saved file has
        // one object; after a test has drawn one, it has two.
        Window().Document().AddObject(std::make_unique<CDrawRect>(LabelRect{10, 100, 100, 10}));
        // Marks the label as changed outright, so the save does not depend on AddObject doing so.
        Window().Document().SetModifiedFlag(true);
        prompter_.QueuePath(Path(name));
        // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns
        // void. The path is returned even if the save failed.
        EXPECT_TRUE(window_->OnCommand(kCommandSaveAs));
        return Path(name);
    }
    // The window active with the keyboard in the view, as a user has it before pressing keys.
    void Activate() {
        Window().activateWindow();
        // Key shortcuts and focus need an active window, which the window system may grant late,
        // so this waits for it. A failure here leaves this helper but not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        Window().View().setFocus();
    }
    // Keys pressed in the view; no menu is opened first.
    void Press(const QKeySequence& keys) { QTest::keySequence(&Window().View(), keys); }
    // Each menu's about-to-show, as when the user opened every menu once and closed it.
    void OpenEveryMenu() {
        // Emitting the signal runs the menu's update code without opening a popup, which would
        // take over the keyboard from the view.
        for (QAction* title : Window().menuBar()->actions()) emit title->menu()->aboutToShow();
    }
    // Sends a whole left-button drag to the viewport. The halfway move gives the tool a step
    // between press and end point, as a real drag does. sendEvent delivers directly, so the
    // drawing is finished when Drag returns.
    void Drag(QPoint from, QPoint to) {
        QWidget* viewport = Window().View().viewport();
        auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton, held,
                              Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        // The buttons held no longer include the one just released, which is how Qt reports a real
        // release.
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    test::TempRoot root_;
    std::vector<CTemplateFile> templates_;
    ui::ScriptedPrompter prompter_;
    std::unique_ptr<CTwinplateApp> app_;
    std::unique_ptr<CTwinplateDlg> window_;
    std::vector<std::string> announced_;
};

TEST_F(MainWindowTest, OpenDrawSaveAsAnnouncesEachSuccess) {
    const std::string first = SavedLabel("first.qlb");
    ASSERT_EQ(announced_, std::vector<std::string>{first});
    // A new window starts with its own document, so the single object found after Open must have
    // come from the file.
    window_.reset();
    announced_.clear();

    prompter_.QueuePath(first);
    Window().OnCommand(kCommandOpen);
    ASSERT_EQ(Window().Document().Objects().size(), 1u);
    Window().OnCommand(32772);  // the rectangle tool
    const QRect area = Window().View().viewport()->rect();
    // The drag runs from the middle of the view, 40 pixels right and 30 down, and draws the second
    // object next to the one from the file.
    Drag(area.center(), area.center() + QPoint(40, 30));
    EXPECT_EQ(Window().Document().Objects().size(), 2u);
    EXPECT_TRUE(Window().Document().IsModified());
    prompter_.QueuePath(Path("second.qlb"));
    Window().OnCommand(kCommandSaveAs);
    EXPECT_EQ(announced_, (std::vector<std::string>{first, Path("second.qlb")}));
    // The recent list has the newest file in front, and Save As enters the new path there.
    EXPECT_EQ(Window().RecentFiles().front(), Path("second.qlb"));
}

TEST_F(MainWindowTest, FailuresAnnounceNothingAndKeepThePath) {
    const std::string label = SavedLabel("kept.qlb");
    announced_.clear();
    std::ofstream(Path("broken.qlb")) << "not a label";
    prompter_.QueuePath(Path("broken.qlb"));
    Window().OnCommand(kCommandOpen);
    // The failed open must leave the label's own path in place, or a later save would go to
    // broken.qlb.
    EXPECT_EQ(Window().Document().GetPathName(), label);

    // A save into a folder that does not exist fails: no line, and Exit keeps the window.
    Window().Document().SetModifiedFlag(true);
    // Two prompts are expected, in this order: Yes to the question about saving, then the path for
    // the save dialog.
    prompter_.QueueAnswer(PromptAnswer::Yes);
    prompter_.QueuePath(Path("missing/label.qlb"));
    // QWidget::close returns false when the window refuses the close event, so this shows that the
    // failed save stopped the exit.
    EXPECT_FALSE(Window().close());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(announced_.empty());
}

// Whether a command is available is judged when its key is pressed: the menus opened before
// anything could be undone or saved leave the keys working once the label allows them.
TEST_F(MainWindowTest, ShortcutsAreJudgedWhenTheKeyIsPressed) {
    Activate();
    OpenEveryMenu();
    Press(QKeySequence("Alt+4"));  // the rectangle tool
    const QRect area = Window().View().viewport()->rect();
    Drag(area.center(), area.center() + QPoint(40, 30));
    // ASSERT, because the undo and redo below count on exactly one object: undo takes it from 1 to
    // 0, redo back to 1.
    ASSERT_EQ(Window().Document().Objects().size(), 1u);
    Press(QKeySequence("Ctrl+Z"));
    EXPECT_TRUE(Window().Document().Objects().empty());
    Press(QKeySequence("Ctrl+Y"));
    EXPECT_EQ(Window().Document().Objects().size(), 1u);

    // Save: a label without a path saves nothing (Save As is its own command).
    Press(QKeySequence("Ctrl+S"));
    // An empty log means that no save dialog was shown and no message given.
    EXPECT_TRUE(prompter_.Log().empty());
    EXPECT_TRUE(announced_.empty());
    // The label holds the drawn rectangle and the one SavedLabel adds, two in all, and has a path
    // from here on.
    const std::string path = SavedLabel("keys.qlb");
    announced_.clear();
    Press(QKeySequence("Ctrl+S"));  // saved, no changes
    EXPECT_TRUE(announced_.empty());
    OpenEveryMenu();  // Save is off in the menu now
    Press(QKeySequence("Alt+4"));
    // This drag stays up and to the left of the centre, clear of the first rectangle, which runs
    // from the centre to the lower right. Starting on that one might touch it instead of drawing.
    Drag(area.center() + QPoint(-50, -40), area.center() + QPoint(-20, -10));
    ASSERT_TRUE(Window().Document().IsModified());
    Press(QKeySequence("Ctrl+S"));
    EXPECT_EQ(announced_, std::vector<std::string>{path});
    EXPECT_FALSE(Window().Document().IsModified());
    // Three objects: the one drawn and redone, the one from SavedLabel, and the one just drawn.
    EXPECT_EQ(Window().Document().Objects().size(), 3u);
}

// The title names the label's file with the unsaved mark; the window has the program's icon.
TEST_F(MainWindowTest, TitleShowsTheFileAndItsUnsavedMark) {
    const auto shown = [this] {
        QString title = Window().windowTitle();
        return title.replace("[*]", Window().isWindowModified() ? "*" : "");
    };
    EXPECT_FALSE(Window().windowIcon().isNull());
    EXPECT_EQ(shown(), "Glimmerpad");
    Window().Document().SetModifiedFlag(true);
    EXPECT_EQ(shown(), "Glimmerpad*");
    // Saving does two things to the title: it brings in the file name and takes the star away.
    SavedLabel("title.qlb");
    EXPECT_EQ(shown(), QString::fromUtf8("title.qlb \u2014 Glimmerpad"));
    Activate();
    Press(QKeySequence("Alt+4"));
    const QRect area = Window().View().viewport()->rect();
    Drag(area.center(), area.center() + QPoint(40, 30));
    EXPECT_EQ(shown(), QString::fromUtf8("title.qlb* \u2014 Glimmerpad"));
    Press(QKeySequence("Ctrl+Z"));  // back to the saved state
    EXPECT_EQ(shown(), QString::fromUtf8("title.qlb \u2014 Glimmerpad"));
}

// The Clip Art tool on the window: a picture that cannot be read places nothing and says why;
// a placed picture hands over to the selection tool, and the tool buttons show that at once.
TEST_F(MainWindowTest, ClipArtPlacesAReadablePictureOnly) {
    Activate();
    const QPoint at = Window().View().viewport()->rect().center();
    const std::string bad = Path("notes.png");
    // The name ends in .png but the content is text, so a check of the extension alone would let
    // it through.
    std::ofstream(bad) << "no picture";
    QTest::mouseClick(Window().ToolButton(32834), Qt::LeftButton);
    // The file dialog opens on the press and takes the release.
    prompter_.QueuePath(bad);
    QTest::mousePress(Window().View().viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(Window().Document().Objects().empty());
    // Comparing the whole list also shows that one message appeared and no more.
    EXPECT_EQ(prompter_.MessageTexts(), std::vector<std::string>{"Cannot read the picture " + bad +
                                                                 ": it is not a picture of a known type"});
    EXPECT_FALSE(Window().Document().IsModified());
    EXPECT_TRUE(Window().ToolButton(32834)->Pressed());  // the tool stays for another try

    QImage art(40, 30, QImage::Format_RGB32);
    art.fill(Qt::red);
    ASSERT_TRUE(art.save(QString::fromStdString(Path("art.png"))));
    // The tool button is not clicked again. The second press places a picture because the tool was
    // still chosen after the failure.
    prompter_.QueuePath(Path("art.png"));
    QTest::mousePress(Window().View().viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Window().Document().Objects().size(), 1u);
    // Both buttons are checked, since the hand-over has to release the old tool's button as well
    // as press the new one.
    EXPECT_TRUE(Window().ToolButton(32808)->Pressed());
    EXPECT_FALSE(Window().ToolButton(32834)->Pressed());
}

TEST_F(MainWindowTest, ExitQuestion) {
    // One way to answer the exit question. Where asksForPath is true, an empty savePath stands for
    // a save dialog that was cancelled; where it is false, savePath is not used.
    struct Case {
        PromptAnswer answer;
        std::optional<std::string> savePath;
        bool closes;
        bool asksForPath;
    };
    const Case cases[] = {
        {PromptAnswer::Cancel, std::nullopt, false, false},
        {PromptAnswer::No, std::nullopt, true, false},
        {PromptAnswer::Yes, std::nullopt, false, true},  // the save dialog cancelled
        {PromptAnswer::Yes, "exit.qlb", true, true},
    };
    for (const Case& c : cases) {
        SavedLabel("label.qlb");  // has a path: Yes still shows the save dialog
        Window().Document().SetModifiedFlag(true);
        // The log keeps growing over the cases and also holds the prompts of SavedLabel. Its size
        // at this point is the index of this case's first prompt.
        const std::size_t before = prompter_.Log().size();
        prompter_.QueueAnswer(c.answer);
        // A path is queued just for the cases that show the save dialog, so no unused entry is
        // left for the next case to pick up.
        if (c.asksForPath) prompter_.QueuePath(c.savePath ? std::optional(Path(*c.savePath)) : std::nullopt);
        EXPECT_EQ(Window().close(), c.closes);
        const auto log = prompter_.Log();
        EXPECT_EQ(log[before].text,
                  "The current document has been modified\r\nSave the document before exiting?");
        // One entry is the question, the second the save dialog. Yes with exit.qlb adds two and
        // closes; No adds one and closes; Cancel adds one and the window stays.
        EXPECT_EQ(log.size() - before, c.asksForPath ? 2u : 1u);
        // Some cases close the window and others leave it open with changes, so the next one
        // starts from a new window.
        window_.reset();
    }
}

TEST_F(MainWindowTest, RecentEntries) {
    // The upper-case extension shows that OpenRecent does not compare it by case.
    const std::string label = SavedLabel("Recent.QLB");
    Window().Document().SetModifiedFlag(true);
    // Unsaved changes: the question comes first, No keeps the document.
    prompter_.QueueAnswer(PromptAnswer::No);
    // The two trailing spaces must be dropped before the file is opened; the announced path
    // further down has none.
    Window().OpenRecent(label + "  ");
    EXPECT_TRUE(Window().Document().IsModified());
    EXPECT_EQ(prompter_.MessageTexts().back(),
              "The current document has been modified\r\nAre you sure you want to erase it?");
    prompter_.QueueAnswer(PromptAnswer::Yes);
    announced_.clear();
    Window().OpenRecent(label + "  ");
    // Yes drops the changes and opens the file, and one announcement, from the open, is all that
    // follows.
    EXPECT_EQ(announced_, std::vector<std::string>{label});

    // Three near misses: .qlb inside the name but not at its end, another extension, and the
    // letters without a dot.
    for (const char* name : {"label.qlb.bak", "label.txt", "qlb"}) {
        Window().OpenRecent(Path(name));
        EXPECT_EQ(prompter_.MessageTexts().back(), "Unknown file type") << name;
    }
}

// A help item shows only with something to open: an installed document or a web address.
TEST_F(MainWindowTest, HelpItemsHaveATargetOrAreLeftOut) {
    // Looks for an item by its exact caption, & included, under the Help menu. It calls Window(),
    // so it also builds the window if there is none.
    auto has = [this](const char* text) {
        for (QAction* menu : Window().menuBar()->actions())
            if (menu->text() == "&Help")
                for (QAction* item : menu->menu()->actions())
                    if (item->text() == text) return true;
        return false;
    };
    for (const char* item : {"&Quickstart", "&Manual", "&Frequently Asked Questions", "&Online Support"})
        EXPECT_FALSE(has(item)) << item;
    EXPECT_TRUE(has("&About"));

    // The menu is judged from what exists when the window is built. The old window goes, the
    // manual and the branding are put in place, and the first call of has() below then builds a
    // window that sees them.
    window_.reset();
    const auto manual = root_.path() / "share/brisquel/manuals/corbelwind_manual.pdf";
    std::filesystem::create_directories(manual.parent_path());
    std::ofstream(manual) << "%PDF-1.4";
    settings::Key branding(settings::Hive::Machine, "Software\\Glimmerpad\\Glimmerpad\\Branding");
    branding.SetString("FaqUrl", "https://example.invalid/faq");
    branding.SetString("VendorSiteUrl", "https://example.invalid/");
    EXPECT_TRUE(has("&Manual"));
    // The quick start document was not created, so one installed document must not bring in the
    // item for another.
    EXPECT_FALSE(has("&Quickstart"));
    EXPECT_TRUE(has("&Frequently Asked Questions"));
    EXPECT_TRUE(has("&Online Support"));

    // Removed since start-up: the item says why nothing opens.
    std::filesystem::remove(manual);
    // The same window is still in use, so its menu dates from when the manual existed. The command
    // has to look for the file again when it runs.
    Window().OnCommand(kCommandManual);
    EXPECT_EQ(prompter_.MessageTexts(), std::vector<std::string>{"Cannot open " + manual.string() +
                                                                 ": the document is not installed."});
}

TEST_F(MainWindowTest, MinimumSizeAndPanelsAtTheRightEdge) {
    Window().resize(500, 300);
    // The request for 500 by 300 is raised to the minimum in both directions.
    EXPECT_EQ(Window().size(), QSize(800, 566));
    for (const int width : {800, 1200}) {
        Window().resize(width, 700);
        // Layout work posted by the resize is done here, before positions are measured.
        QApplication::processEvents();
        for (const int id : {1181, 1179, 1183}) {
            QWidget* area = Window().PanelArea(id);
            // The point at x = width() lies one past the area's last pixel. Mapped into the window
            // it must equal the window's width: at 1200 the area ends at exactly 1200, with no gap
            // and no overhang.
            EXPECT_EQ(area->mapTo(&Window(), QPoint(area->width(), 0)).x(), width) << id;
        }
        // The view must keep what the panels do not need. This fails if the side takes two panel
        // widths or more.
        EXPECT_GT(Window().View().width(), width - 2 * CTwinplateDlg::PanelWidth());
    }
}

TEST_F(MainWindowTest, ShortcutsPickToolsAndLeaveTextFieldsAlone) {
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    Window().View().setFocus();
    QTest::keyClick(&Window().View(), Qt::Key_4, Qt::AltModifier);
    // The shared tool state and the two buttons are checked together, because a shortcut that
    // changed just one of them would leave the window showing the wrong tool.
    EXPECT_EQ(TheToolState().currentShape, kShapeRectangle);
    EXPECT_TRUE(Window().ToolButton(32772)->Pressed());
    EXPECT_FALSE(Window().ToolButton(32808)->Pressed());
    Window().OnCommand(kCommandZoomIn);
    EXPECT_TRUE(Window().ToolButton(kCommandZoomIn)->Pressed());
    // Zooming counts as a tool of its own here, so the rectangle button must come up when the zoom
    // button goes down.
    EXPECT_FALSE(Window().ToolButton(32772)->Pressed());

    // A text field with focus keeps Ctrl+C: the clipboard gets its text, not label objects.
    Window().Document().AddObject(std::make_unique<CDrawRect>(LabelRect{10, 100, 100, 10}));
    // With an object selected, the window's own copy command would have something to put on the
    // clipboard if it took the key from the field.
    Window().View().SelectAll();
    // The panel area is the field's parent and deletes it with the window.
    auto* field = new QLineEdit("typed text", Window().PanelArea(1183));
    field->show();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "typed text");
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(prompter_.Log().empty());  // Ctrl+A selected text instead of Save As
}

// Every key the window reacts to has one owner: Qt triggers neither of two, so a tool
// shortcut on a menu's Alt+letter would leave both dead.
TEST_F(MainWindowTest, KeysHaveOneOwnerToolKeysPickToolsAndTheOtherMenusOpen) {
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    std::map<QKeySequence, QString> owners;
    // Records who reacts to a key. emplace leaves an existing entry alone and returns it, so on a
    // clash the message names both the new owner and the earlier one. Captions without an & give
    // an empty key and are passed over.
    const auto claim = [&owners](const QKeySequence& key, const QString& owner) {
        if (key.isEmpty()) return;
        const auto [it, fresh] = owners.emplace(key, owner);
        EXPECT_TRUE(fresh) << key.toString().toStdString() << ": " << owner.toStdString() << " and "
                           << it->second.toStdString();
    };
    for (QAction* title : Window().menuBar()->actions())
        claim(QKeySequence::mnemonic(title->text()), title->text());
    for (QAction* action : Window().findChildren<QAction*>()) {
        // Actions that carry a menu are left out: the menu bar titles among them were claimed by
        // their letters above.
        if (action->menu() == nullptr) {
            for (const QKeySequence& key : action->shortcuts()) claim(key, action->text());
        }
    }
    for (QAbstractButton* button : Window().findChildren<QAbstractButton*>()) {
        // A hidden button cannot be reached by its letter, so panels that are not shown may use
        // the same letters.
        if (button->isVisible()) claim(QKeySequence::mnemonic(button->text()), button->text());
    }
    for (QLabel* label : Window().findChildren<QLabel*>()) {
        // A label's letter works by moving the focus to its buddy; without one it does nothing and
        // cannot clash.
        if (label->isVisible() && label->buddy() != nullptr)
            claim(QKeySequence::mnemonic(label->text()), label->text());
    }
    // The count comes first because operator[] on the next line would add an empty entry if the
    // key were missing.
    EXPECT_EQ(owners.count(QKeySequence("Alt+F")), 1u);
    // The owner is the action's caption, while the key is its shortcut. Alt+F therefore belongs to
    // the arc tool although the marked letter in its caption is A.
    EXPECT_EQ(owners[QKeySequence("Alt+F")], "&Arc");

    // Each key on a fresh window: a menu closed with Escape leaves the menu bar in its keyboard
    // mode, where the next key would only end that mode.
    const int menus = static_cast<int>(Window().menuBar()->actions().size());
    for (int i = 0; i < menus; ++i) {
        window_.reset();
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        // The title is looked up again on every pass, since the actions of the previous window
        // were deleted with it. The index i stays valid because each new window builds the same
        // menu bar.
        QAction* title = Window().menuBar()->actions()[i];
        const QKeySequence key = QKeySequence::mnemonic(title->text());
        if (key.isEmpty()) continue;  // a tool's key
        Window().View().setFocus();
        QTest::keyClick(&Window().View(), key[0].key(), key[0].keyboardModifiers());
        EXPECT_TRUE(title->menu()->isVisible()) << title->text().toStdString();
        title->menu()->hide();
    }
    // The tool keys, menu letters among them, pick their tools.
    for (const auto& [key, shape] : {std::pair{Qt::Key_G, kShapeLine}, std::pair{Qt::Key_F, kShapeArc},
                                     std::pair{Qt::Key_E, kShapeEllipse}, std::pair{Qt::Key_A, kShapeText}}) {
        // A fresh window per key, so that a menu or focus left over from one key cannot swallow
        // the next.
        window_.reset();
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        Window().View().setFocus();
        QTest::keyClick(&Window().View(), key, Qt::AltModifier);
        EXPECT_EQ(TheToolState().currentShape, shape) << key;
        // The right shape alone is not enough: a menu that opened as well would take the keys that
        // follow.
        for (QAction* title : Window().menuBar()->actions()) EXPECT_FALSE(title->menu()->isVisible());
    }
    // The menus whose letters no tool takes still open with them.
    int opened = 0;
    for (QAction* title : Window().menuBar()->actions())
        opened += QKeySequence::mnemonic(title->text()).isEmpty() ? 0 : 1;
    // Titles whose letters went to tools carry no & any more, so counting the ones with a letter
    // gives the menus that can still be opened by key.
    EXPECT_EQ(opened, 2);  // Tools and Help
}

// Every caption of the side panels and of the tool buttons fits the room it is drawn in, in
// whatever font the application has.
TEST_F(MainWindowTest, PanelAndToolButtonCaptionsFit) {
    // Builds and shows the window, so the widgets have their final sizes before they are measured.
    Window();
    int checked = 0;
    // Compares the drawn width of a text with the room it has. The & is removed first because it
    // marks a letter and takes no width. Empty texts are not counted, so checked tells how many
    // real captions were measured.
    const auto fits = [&checked](const QWidget* widget, QString text, int room) {
        text.remove(QLatin1Char('&'));
        if (text.isEmpty()) return;
        ++checked;
        EXPECT_LE(widget->fontMetrics().horizontalAdvance(text), room)
            << text.toStdString() << " (" << widget->metaObject()->className() << ")";
    };
    for (const CToolTipDialog* panel : Window().findChildren<CToolTipDialog*>()) {
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            // A wrapped label can break between words but not inside one, so it is enough that
            // each word fits the width. "Print position", for example, is measured as "Print" and
            // "position".
            if (label->wordWrap()) {
                for (const QString& word : label->text().split(QLatin1Char(' ')))
                    fits(label, word, label->contentsRect().width());
            } else {
                fits(label, label->text(), label->contentsRect().width());
            }
        }
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
            // The picker draws its caption inside the colour swatch, which is narrower than the
            // whole button.
            if (const auto* picker = qobject_cast<CColourPicker*>(button)) {
                fits(button, button->text(), picker->SwatchRect().width());
            } else if (qobject_cast<QPushButton*>(button) != nullptr) {
                QStyleOptionButton option;
                // The style works out the contents area from the option's rectangle and state, so
                // both are taken from the real button. What remains is the button without its
                // frame.
                option.initFrom(button);
                option.text = button->text();
                fits(button, button->text(),
                     button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width());
            } else if (!button->text().isEmpty()) {
                ++checked;
                // Other buttons with text are judged by their size hint, which takes in the
                // caption and whatever the widget draws beside it.
                EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
            }
        }
    }
    // The zoom and grid buttons are listed by hand and joined by the buttons of kToolCommands.
    std::vector<int> tools = {kCommandZoomOut, kCommandZoomIn, kCommandZoomFull, kCommandGrid};
    for (const ToolCommand& tool : kToolCommands) tools.push_back(tool.id);
    for (const int id : tools) {
        const CImageButton* button = Window().ToolButton(id);
        ASSERT_FALSE(button->accessibleName().isEmpty()) << id;
        // The caption is taken from the accessible name and measured word by word, so a caption of
        // two words may stand on two lines.
        for (const QString& word : button->accessibleName().split(QLatin1Char(' ')))
            fits(button, word, button->width() - 2);  // the picture keeps a pixel each side
    }
    // Guards against a test that passes because its loops found nothing to measure.
    EXPECT_GT(checked, 40);
}

TEST_F(MainWindowTest, SaveAsImageByExtension) {
    Window().Document().AddObject(std::make_unique<CDrawRect>(LabelRect{10, 100, 100, 10}));
    for (const auto& [name, format] :
         {std::pair{"label.jpg", "jpeg"}, {"label.bmp", "bmp"}, {"label.png", "png"}}) {
        prompter_.QueuePath(Path(name));
        Window().OnCommand(kCommandSaveAsImage);
        // The reader reports a format when its handler recognises the content, so a JPEG written
        // under the name label.png would not come back as png.
        QImageReader reader(QString::fromStdString(Path(name)));
        EXPECT_EQ(reader.format().toStdString(), format);
        EXPECT_EQ(reader.size(), QSize(1500, 900)) << name;  // 5 x 3 inches at 300 dpi
    }
    // An image export is not a saved label, so it gives no announcement.
    EXPECT_TRUE(announced_.empty());
}

TEST_F(MainWindowTest, PanelsFollowTheSelectionAndTheTool) {
    CTwinplateDlg& window = Window();
    window.UpdatePanels();  // nothing selected, selection tool, a sheet template
    // Each group shows one panel at a time and -1 means none. In the upper group 1 is the template
    // panel, in the lower group 0 is the background panel, and in the object group 0 is the line
    // panel and 1 the text panel.
    EXPECT_EQ(window.UpperGroup().GetCurrent(), 1);
    EXPECT_TRUE(window.TemplatePanel().isVisible());
    EXPECT_FALSE(window.TemplatePanel().isWindow());  // inside the main window, not beside it
    EXPECT_EQ(window.TemplatePanel().window(), &window);
    EXPECT_EQ(window.LowerGroup().GetCurrent(), 0);
    EXPECT_TRUE(window.BackgroundPanel().isVisible());
    EXPECT_EQ(window.ObjectGroup().GetCurrent(), -1);
    window.OnCommand(31846);  // the text tool
    window.UpdatePanels();
    // The page panels give way to the object panels, so the upper group has to go to -1 and its
    // panel has to disappear from view too.
    EXPECT_EQ(window.UpperGroup().GetCurrent(), -1);
    EXPECT_FALSE(window.TemplatePanel().isVisible());
    EXPECT_EQ(window.ObjectGroup().GetCurrent(), 1);
    window.Document().AddObject(std::make_unique<CDrawRect>(LabelRect{10, 100, 100, 10}));
    window.View().SelectAll();
    window.UpdatePanels();
    // The text tool is still chosen here, so the result also shows that the selected object
    // decides before the tool does.
    EXPECT_EQ(window.ObjectGroup().GetCurrent(), 0);  // a shape: the line panel

    // The window widens: the shown panels move with the right edge.
    window.resize(1100, 700);
    QApplication::processEvents();
    const QWidget* area = window.PanelArea(1183);
    // The area starts one panel width left of the window's right edge, which is at 1100 after the
    // resize.
    EXPECT_EQ(area->mapTo(&window, QPoint(0, 0)).x(), 1100 - CTwinplateDlg::PanelWidth());
    const QWidget* linePanel =
        window.ObjectGroup().GetCurrent() == 0 ? window.findChild<CLineProperty*>() : nullptr;
    ASSERT_NE(linePanel, nullptr);
    // The panel sits in the middle of its area. With an area 200 wide and a panel 180 wide, the
    // left edge would be 1100 - 200 + (200 - 180) / 2 = 910.
    EXPECT_EQ(linePanel->mapTo(&window, QPoint(0, 0)).x(),
              1100 - CTwinplateDlg::PanelWidth() + (CTwinplateDlg::PanelWidth() - linePanel->width()) / 2);
}

// A tool chosen by its button shows its panel at once, before anything is drawn: the text
// panel for the text tool, the line panel (with the tool's shape) for the others, the page
// panels for the selection tool.
TEST_F(MainWindowTest, ChoosingAToolShowsItsPanelAtOnce) {
    CTwinplateDlg& window = Window();
    auto* shapes = qobject_cast<QComboBox*>(FindControl(window.findChild<CLineProperty*>(), 1086));
    ASSERT_NE(shapes, nullptr);
    for (const ToolCommand& tool : kToolCommands) {
        SCOPED_TRACE(tool.caption);
        // Another tool is clicked first, so that choosing the one under test is a real change even
        // if it was already the current one. The selection tool is preceded by the rectangle tool,
        // the others by the selection tool.
        for (const int id : {tool.id == 32808 ? 32772 : 32808, tool.id}) {
            QTest::mouseClick(window.ToolButton(id), Qt::LeftButton);
        }
        ASSERT_EQ(TheToolState().currentShape, tool.shape);
        // The expected object panel is -1 for selection, 1 for text and 0 for the remaining
        // shapes.
        const int panel = tool.shape == kShapeSelection ? -1 : tool.shape == kShapeText ? 1 : 0;
        EXPECT_EQ(window.ObjectGroup().GetCurrent(), panel);
        // The upper group is shown exactly when no object panel is: both sides are true for the
        // selection tool and false for the others.
        EXPECT_EQ(window.UpperGroup().GetCurrent() != -1, panel == -1);
        EXPECT_EQ(window.findChild<CLineProperty*>()->isVisible(), panel == 0);
        if (tool.shape == kShapeRoundRectangle) {
            // The line panel must already name the new shape in its list, although nothing has
            // been drawn with it.
            EXPECT_EQ(shapes->currentText(), "Round Rectangle");
        }
    }
}

TEST_F(MainWindowTest, AlignmentWithoutAPrinterSaysSo) {
    // SetPrinting was not called for this window, so there is no printer the command could open
    // for.
    Window().OnCommand(kCommandPrinterAlignment);
    EXPECT_EQ(prompter_.MessageTexts(), std::vector<std::string>{"Error, No printer selected"});
}

// A spooler with the given queues; jobs are taken and counted.
class Queues final : public spooler::Spooler {
public:
    explicit Queues(std::vector<std::string> names) : names_(std::move(names)) {}
    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view name, std::string*) override {
        for (const std::string& queue : names_)
            if (queue == name) return Info(queue);
        // A name outside the given list is reported as an unknown printer, not as a failure with a
        // text.
        return std::nullopt;
    }
    std::optional<std::vector<spooler::JobInfo>> ListJobs(std::string_view, std::string*) override {
        return std::vector<spooler::JobInfo>{};
    }
    bool HoldJob(int, std::string*) override { return false; }
    bool ReleaseJob(int, std::string*) override { return false; }
    std::optional<int> SubmitRaw(std::string_view, std::string_view, std::span<const std::uint8_t>,
                                 std::string*) override {
        // Raw submissions give no job id. The tests count what goes through CreateJob.
        return {};
    }
    std::optional<std::vector<spooler::PrinterInfo>> ListPrinters(std::string*) override {
        std::vector<spooler::PrinterInfo> printers;
        for (const std::string& queue : names_) printers.push_back(Info(queue));
        return printers;
    }
    std::unique_ptr<spooler::PrintJob> CreateJob(std::string_view printer, const spooler::JobOptions&,
                                                 std::string*) override {
        class Job final : public spooler::PrintJob {
        public:
            // The job keeps a reference to the spooler's list, so the Queues object must outlive
            // its jobs. The printer name is its own copy.
            explicit Job(std::vector<std::string>& finished, std::string printer)
                : finished_(finished), printer_(std::move(printer)) {}
            int Id() const override { return 7; }
            bool Write(std::span<const std::uint8_t>, std::string*) override { return true; }
            bool Finish(std::string*) override {
                // A queue name is entered when the job is finished. A job that is cancelled or
                // dropped leaves nothing, which is how a test can tell that nothing was printed.
                finished_.push_back(printer_);
                return true;
            }
            void Cancel() override {}

        private:
            std::vector<std::string>& finished_;
            std::string printer_;
        };
        return std::make_unique<Job>(finished, std::string(printer));
    }
    std::vector<std::string> finished;  // the queue of each job handed over

private:
    static spooler::PrinterInfo Info(const std::string& name) { return {name, "", "", "", false, true, 3, {}, {}}; }
    std::vector<std::string> names_;
};

TEST_F(MainWindowTest, PrintShowsTheTemplateDescriptionThenThePrintDialog) {
    // Changed before the first call of Window(), which hands templates_ to the new window.
    templates_[0].description = "Load the label sheet face up.";
    Queues spooler({"Label"});
    CPrinterSettings settings(spooler, root_.path());
    Activate();
    Press(QKeySequence("Ctrl+P"));  // no spooler yet: nothing to print with
    EXPECT_TRUE(prompter_.Log().empty());
    Window().SetPrinting(spooler, settings);
    QString shown;
    // The timer is set before the key is pressed because the print dialog runs its own event loop
    // and holds up the test until it closes. The timer fires inside that loop, reads the title and
    // closes the dialog. If no dialog is up, shown stays empty and the check below fails.
    QTimer::singleShot(0, &Window(), [&shown] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) return;
        shown = dialog->windowTitle();
        dialog->close();  // cancelled: nothing prints
    });
    Press(QKeySequence("Ctrl+P"));
    // The list holds one message, so the earlier key press without a spooler gave none and the
    // description appeared once.
    EXPECT_EQ(prompter_.MessageTexts(), std::vector<std::string>{"Load the label sheet face up."});
    EXPECT_EQ(shown, "Print");
    EXPECT_TRUE(spooler.finished.empty());
}

TEST_F(MainWindowTest, PrintDialogWithoutAPrinterSaysSoAndStays) {
    // A spooler that works but has no queues, which is a different case from having no spooler at
    // all.
    Queues spooler({});
    CPrinterSettings settings(spooler, root_.path());
    Window().SetPrinting(spooler, settings);
    bool stayed = false;
    QTimer::singleShot(0, &Window(), [&stayed] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        // The click goes through the real OK button, so the dialog's own handling of a missing
        // printer runs.
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // Read straight after the click and before the close, because the click is handled before
        // mouseClick returns. The close is then needed to let OnCommand come back.
        stayed = dialog->isVisible();
        dialog->close();
    });
    Window().OnCommand(kCommandPrint);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(prompter_.MessageTexts(),
              std::vector<std::string>{"There is no printer to print on. Add the printer to the system, then "
                                       "print again."});
}

// The printer a label was printed on through the print dialog is the label printer: Printer
// Alignment opens for it.
TEST_F(MainWindowTest, AlignmentAfterPrintingOpensForThatPrinter) {
    // The wanted queue is second in the list, so a dialog that printed on the first one whatever
    // was chosen would fail.
    Queues spooler({"Other", "Label"});
    CPrinterSettings settings(spooler, root_.path());
    Window().SetPrinting(spooler, settings);
    QTimer::singleShot(0, &Window(), [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        auto* list = dialog->findChild<QComboBox*>();
        // The entry is found by its text, so the test does not depend on how the dialog orders the
        // queues.
        list->setCurrentIndex(list->findText("Label"));
        dialog->accept();
    });
    Window().OnCommand(kCommandPrint);
    EXPECT_EQ(spooler.finished, std::vector<std::string>{"Label"});
    // The settings must take the printer from the finished print; the alignment command below
    // depends on it.
    EXPECT_EQ(settings.GetPrinterName(), "Label");

    QString title, printer;
    QTimer::singleShot(0, &Window(), [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        title = dialog->windowTitle();
        // Looks for a text that is exactly the printer's name. If the dialog names another printer
        // or none, the string stays empty and the check fails.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == "Label") printer = label->text();
        dialog->reject();
    });
    Window().OnCommand(kCommandPrinterAlignment);
    EXPECT_EQ(title, "Calibrate Print Position");
    EXPECT_EQ(printer, "Label");
    // No message appeared, above all not the one about a missing printer that the command gives
    // when none is selected.
    EXPECT_TRUE(prompter_.MessageTexts().empty());
    // Remembered for the next run.
    EXPECT_EQ(settings::Key(settings::Hive::User, "Software\\Glimmerpad\\Glimmerpad\\Settings")
                  .GetString("PrinterName"),
              "Label");
}

}  // namespace
}  // namespace brisquel::designer

namespace brisquel::designer {
namespace {

TEST_F(MainWindowTest, ClickOutsideThePanelsFinishesAnAdjustment) {
    CTwinplateDlg& window = Window();
    // The test creates no file of this name; it needs just the path for the panel to go on.
    prompter_.QueuePath("/pictures/sky.jpg");
    QTest::mouseClick(FindControl(&window.BackgroundPanel(), 1003), Qt::LeftButton);
    EXPECT_TRUE(window.BackgroundPanel().isVisible());
    QTest::mouseClick(FindControl(&window.BackgroundPanel(), 1005), Qt::LeftButton);
    // The adjustment panel takes the place of the background panel: entry 1 of the lower group
    // instead of entry 0.
    EXPECT_EQ(window.LowerGroup().GetCurrent(), 1);
    EXPECT_TRUE(window.AdjustPanel().isVisible());
    // A click inside the panel keeps the adjustment going.
    QWidget* finish = FindControl(&window.AdjustPanel(), 1042);
    QTest::mouseClick(finish, Qt::LeftButton);
    EXPECT_EQ(window.LowerGroup().GetCurrent(), 1);
    // The view lies outside the panels, and a right click there is enough to end the adjustment.
    QTest::mouseClick(window.View().viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(window.LowerGroup().GetCurrent(), 0);
    // The window's own record of the lower panel must agree with what the group shows, or a later
    // update could bring the adjustment back.
    EXPECT_EQ(window.lowerPanel, 0);
    EXPECT_TRUE(window.BackgroundPanel().isVisible());
}

TEST_F(MainWindowTest, UndoShowsThePaperColourInThePicker) {
    CTwinplateDlg& window = Window();
    // A colour other than white, so that the change made by the picture can be seen and undone.
    window.Document().SetBackgroundColor(RgbRef(0, 0, 200));
    prompter_.QueuePath("/pictures/sky.jpg");
    QTest::mouseClick(FindControl(&window.BackgroundPanel(), 1003), Qt::LeftButton);
    // Choosing a background picture turns the paper white. The picker therefore goes from 0, 0,
    // 200 to white, back with undo and to white again with redo, and has to follow without being
    // touched itself.
    EXPECT_EQ(window.BackgroundPanel().Picker()->GetColour(), RgbRef(255, 255, 255));
    window.OnCommand(kCommandUndo);
    EXPECT_EQ(window.BackgroundPanel().Picker()->GetColour(), RgbRef(0, 0, 200));
    window.OnCommand(kCommandRedo);
    EXPECT_EQ(window.BackgroundPanel().Picker()->GetColour(), RgbRef(255, 255, 255));
}

TEST_F(MainWindowTest, ArrowKeysMoveTheSelectionUnlessAFieldHasTheFocus) {
    CTwinplateDlg& window = Window();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CDrawObj* rect = window.Document().AddObject(std::make_unique<CDrawRect>(LabelRect{10, 100, 100, 10}));
    // The arrows act on the selection, so the rectangle has to be selected before the first key.
    window.View().SelectAll();
    const LabelRect start = rect->position;
    QWidget* button = window.ToolButton(32808);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFocus();
    // The key goes to a tool button, not to the view, and must still move the selection.
    QTest::keyClick(button, Qt::Key_Right);
    EXPECT_NE(rect->position, start);
    const LabelRect moved = rect->position;

    // Ctrl is sent as a key of its own around the arrow, as a keyboard does it, so code that
    // watches the key and code that reads the modifier see the same thing.
    QTest::keyPress(button, Qt::Key_Control);
    QTest::keyClick(button, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyRelease(button, Qt::Key_Control);
    EXPECT_EQ(rect->position, moved);  // no tool has a Ctrl-arrow handling

    auto* field = new QLineEdit("text", window.PanelArea(1183));
    field->show();
    field->setFocus();
    // The cursor starts behind the last of four letters, and Left takes it to 3. A one-line field
    // has no use for Up, so that key is the one likely to pass on to the window and move the
    // rectangle.
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(rect->position, moved);
    EXPECT_EQ(field->cursorPosition(), 3);
}

TEST_F(MainWindowTest, OpeningALabelReloadsThePanels) {
    // The printer template goes in front, which makes it index 0 and moves the sheet from
    // WideSheet to index 1. It has to be there before the window is built.
    templates_.insert(templates_.begin(), test::PrinterTemplate());
    CTwinplateDlg& window = Window();
    window.Document().SetTemplateIndex(0);
    window.ChooseUpperPanel();
    // For the printer template the upper group uses entry 0, the disc panel; the sheet chosen at
    // the end uses entry 1.
    EXPECT_EQ(window.upperPanel, 0);
    PAPERINFO paper = window.Document().Paper();
    paper.colour = RgbRef(0, 128, 255);
    window.Document().SetPaper(paper);
    // The paper colour goes into the file here. New then resets the picker to white, so the blue
    // seen after Open can only come from the file.
    const std::string path = SavedLabel("coloured.qlb");
    window.OnCommand(kCommandNew);
    EXPECT_EQ(window.BackgroundPanel().Picker()->GetColour(), RgbRef(255, 255, 255));

    window.OnCommand(kCommandMetric);
    EXPECT_EQ(qobject_cast<QLabel*>(FindControl(&window.DiscPanel(), 1251))->text(), "mm");
    // Back to inches, because the size read from the disc panel after Open is expected in them.
    window.OnCommand(kCommandStandard);
    EXPECT_EQ(qobject_cast<QLabel*>(FindControl(&window.DiscPanel(), 1251))->text(), "inches");

    prompter_.QueuePath(path);
    window.OnCommand(kCommandOpen);
    EXPECT_EQ(window.BackgroundPanel().Picker()->GetColour(), RgbRef(0, 128, 255));
    // Loading fills the panel's fields. That must not pass for an edit by the user, or a label
    // just opened would ask to be saved.
    EXPECT_FALSE(window.Document().IsModified());
    EXPECT_FALSE(window.DiscPanel().WriteFlag());
    EXPECT_EQ(qobject_cast<QLineEdit*>(FindControl(&window.DiscPanel(), 1016))->text(), "4.650");

    // A sheet chosen in the selector brings the template panel with its areas.
    window.DiscPanel().runSelector = [](CTemplateSelector& selector) {
        // Stands in for the selector dialog: it picks index 1, the sheet, and returns true as an
        // accepted dialog would, without waiting for a user.
        selector.SelectTemplate(1);
        selector.accept();
        return true;
    };
    window.UpdatePanels();
    window.DiscPanel().OnSelectTemplate();
    EXPECT_EQ(window.upperPanel, 1);
    EXPECT_EQ(window.UpperGroup().GetCurrent(), 1);
    // The sheet has one area, so the list has one entry.
    EXPECT_EQ(window.TemplatePanel().AreaList()->count(), 1);
}

}  // namespace
}  // namespace brisquel::designer

namespace brisquel::designer {
namespace {

// Runs the event loop until the condition holds or the limit has passed, and returns whether it
// holds. The steady clock keeps the limit right even if the system time is changed.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // Rests between two checks, so that waiting does not keep a processor busy.
        QTest::qWait(10);
    }
    // Asks once more, so a condition that came true during the last round still counts.
    return done();
}

TEST_F(MainWindowTest, ClosingWaitsForTheUpdateCheckBehindAStatusBox) {
    // An update server that takes the connection and never answers.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero from the initialisation, which lets the system pick a free one. A
    // fixed port could already be taken by another program.
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The test does not call accept. The system completes the connection from the waiting queue,
    // so the client gets through and then waits for an answer that does not come.
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t size = sizeof address;
    // Reads back the port the system picked; ntohs turns it into the number written to the Host
    // setting. The setting is made before the first call of Window().
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
    settings::Key update(settings::Hive::Machine, "Software\\Brisquel\\Update");
    ASSERT_TRUE(update.SetString("Host", "127.0.0.1:" + std::to_string(ntohs(address.sin_port))));

    // "CheckUpdates" is on until the user turns it off.
    EXPECT_TRUE(Window().Action(kCommandCheckUpdates) != nullptr);
    // The check mark is set when the menu is about to show, so the update is called for the menu
    // that owns the action.
    Window().UpdateMenu(qobject_cast<QMenu*>(Window().Action(kCommandCheckUpdates)->parent()));
    EXPECT_TRUE(Window().Action(kCommandCheckUpdates)->isChecked());
    // The command is a switch. The first call turns checking off and StartUpdateCheck refuses; the
    // second turns it on again and the check starts.
    Window().OnCommand(kCommandCheckUpdates);
    EXPECT_FALSE(Window().StartUpdateCheck());
    Window().OnCommand(kCommandCheckUpdates);
    ASSERT_TRUE(Window().StartUpdateCheck());
    ASSERT_TRUE(Window().UpdateCheckRunning());
    Window().Document().SetModifiedFlag(true);
    // No gives up the changes and lets the exit go on, so the running check is what still holds
    // the window.
    prompter_.QueueAnswer(PromptAnswer::No);
    Window().close();
    appshared::CMessageDlg* status = nullptr;
    // The box may appear a little after close() has returned, so it is looked up again in each
    // round until it is visible.
    ASSERT_TRUE(PumpUntil([&] {
        status = Window().findChild<appshared::CMessageDlg*>();
        return status != nullptr && status->isVisible();
    }));
    EXPECT_EQ(status->message, "Checking for updates.\r\nPlease Wait...");
    EXPECT_EQ(status->windowTitle(), "Glimmerpad Status");
    // Events keep running for 300 ms, which gives the window time to close if it did not really
    // wait for the check.
    QTest::qWait(300);
    EXPECT_TRUE(Window().isVisible());
    status->reject();  // given up: the check is abandoned
    // The window closes later from the event loop and not within reject(), so this waits for it.
    EXPECT_TRUE(PumpUntil([&] { return !Window().isVisible(); }));
    // One question only: the close after the wait asks nothing again.
    const auto texts = prompter_.MessageTexts();
    // The wait ends in a second close of the window. The changes are still unsaved then, so the
    // answer given before has to be remembered.
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "The current document has been modified\r\nSave the document before exiting?"),
              1);
    ::close(server);
}

}  // namespace
}  // namespace brisquel::designer
