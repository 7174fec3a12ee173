/*
 * Tests the path from a desktop entry's text to the command line it starts, and the context menu
 * that offers those commands. The first tests call the parser, the Exec splitter and the expander
 * directly on strings. The fixture then builds real folders under a temporary root and fills a
 * menu for one file. Each menu action carries a command id as its data, and RunCommand turns that
 * id into a launch or a file copy. Launches end in two recording callbacks instead of processes,
 * so the tests compare recorded arguments and paths.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <filesystem>
#include <fstream>

#include "jobmanager/controls/CShellContextMenu.h"
#include "jobmanager/controls/DesktopEntry.h"
#include "jobmanager/controls/FakeShellFolder.h"
#include "jobmanager/controls/FileOps.h"
#include "jobmanager/controls/Launcher.h"
#include "jobmanager/controls/PosixShellFolder.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::controls {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The second group repeats Name and Exec, so a parser that ignored group headers would return
// "Other" and "other". The semicolon that ends MimeType must not add a third, empty type.
TEST(DesktopEntryTest, ReadsTheMainGroupOfApplications) {
    const auto entry = ParseDesktopEntry(
        "# comment\n[Desktop Entry]\nType=Application\nName=Wave Editor\nExec=waved %f\nIcon=waved\n"
        "MimeType=audio/x-wav;audio/flac;\n[Desktop Action New]\nName=Other\nExec=other\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Wave Editor");
    EXPECT_EQ(entry->exec, "waved %f");
    EXPECT_EQ(entry->mimeTypes, (Args{"audio/x-wav", "audio/flac"}));
    // An entry is refused when its type is not Application, when NoDisplay is true, or when Exec
    // is absent.
    EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nType=Link\nName=x\nExec=y\n"));
    EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nType=Application\nName=x\nExec=y\nNoDisplay=true\n"));
    EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nType=Application\nName=x\n"));
}

// Unescaped, the second case reads "/opt/my prog/bin" "a \"b\" \$c \\d": quotes keep the spaces,
// and a backslash inside them yields the next character. Two spaces in a row add no empty
// argument, while a pair of quotes does. An open quote or a blank line gives no result at all, not
// an empty list.
TEST(DesktopEntryTest, SplitsExecLinesByTheQuotingRules) {
    struct Case {
        const char* exec;
        std::optional<Args> args;
    };
    const Case cases[] = {
        {"prog  -a %f", Args{"prog", "-a", "%f"}},
        {"\"/opt/my prog/bin\" \"a \\\"b\\\" \\$c \\\\d\"", Args{"/opt/my prog/bin", "a \"b\" $c \\d"}},
        {"prog \"\"", Args{"prog", ""}},
        {"prog \"unterminated", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitExec(c.exec), c.args) << c.exec;
}

// %f yields one command line for each path, %U a single one holding both paths. %i becomes two
// arguments, %% a plain percent sign, and %d disappears. Without a file code the program runs once
// and gets no path; the unknown %z rejects the whole line. Spaces and semicolons in a path must
// not split it, even when the code is glued to an option as in --open=%f.
TEST(DesktopEntryTest, FileCodesGiveThePathAsOneArgument) {
    DesktopEntry entry;
    entry.name = "Viewer";
    entry.icon = "viewer";
    const std::string paths[] = {"/music/my song.wav", "/music/b;c.wav"};
    entry.exec = "viewer --open=%f %i %%";
    EXPECT_EQ(ExpandExec(entry, paths),
              (std::vector<Args>{{"viewer", "--open=/music/my song.wav", "--icon", "viewer", "%"},
                                 {"viewer", "--open=/music/b;c.wav", "--icon", "viewer", "%"}}));
    entry.exec = "viewer %U %d";
    EXPECT_EQ(ExpandExec(entry, paths),
              (std::vector<Args>{{"viewer", "/music/my song.wav", "/music/b;c.wav"}}));
    entry.exec = "viewer";
    EXPECT_EQ(ExpandExec(entry, paths), (std::vector<Args>{{"viewer"}}));
    entry.exec = "viewer %z";
    EXPECT_FALSE(ExpandExec(entry, paths));
}

class ContextMenuTest : public ::testing::Test {
protected:
    // Widgets such as QMenu need an application object first, so it is set up once before the
    // fixture's tests.
    static void SetUpTestSuite() { test::EnsureQtApp(); }
    void SetUp() override {
        apps_ = root_ / "apps";
        sendTo_ = root_ / "sendto";
        fs::create_directories(apps_);
        fs::create_directories(sendTo_);
        fs::create_directories(root_ / "home/music");
        std::ofstream(root_ / "home/music/song.wav") << "RIFF";
        std::ofstream(root_ / "home/music/data.zzqq") << "?";
        // Program and arguments are joined into one vector, with the program at index 0. Returning
        // true reports a successful start although no process runs.
        launcher_.SetRunner([this](const QString& program, const QStringList& args) {
            Args argv{program.toStdString()};
            for (const QString& arg : args) argv.push_back(arg.toStdString());
            runs_.push_back(argv);
            return true;
        });
        launcher_.SetOpener([this](const QUrl& url) {
            opened_.push_back(url.toLocalFile().toStdString());
            return true;
        });
        PosixNamespace config;
        config.home = root_ / "home";
        config.desktop = root_ / "home";
        desktop_ = PosixShellFolder::Desktop(config);
    }

    // Both folders are set before the handler fills the menu. A failed ASSERT here leaves only
    // this helper and the test goes on, which is why callers check the submenu themselves.
    void Populate(QMenu& menu, CShellContextMenu& handler, const std::string& name) {
        handler.SetApplicationDirs({apps_});
        handler.SetSendToFolder(sendTo_);
        // The full path is parsed against the desktop to reach the music folder. The file name is
        // then parsed against that folder, so the item is relative to it.
        const auto music =
            desktop_->BindToObject(*desktop_->ParseDisplayName((root_ / "home/music").string()));
        ASSERT_TRUE(music);
        const Pidl items[] = {*music->ParseDisplayName(name)};
        handler.Populate(menu, *music, items);
    }

    // The text must match with its ampersand, as in "Open &With". Plain actions with the same text
    // are passed over, and a null result means no such submenu.
    static QMenu* Submenu(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->menu() && action->text() == text) return action->menu();
        return nullptr;
    }

    test::TempRoot root_;
    fs::path apps_;
    fs::path sendTo_;
    Launcher launcher_;
    FileOps fileOps_;
    std::shared_ptr<ShellFolder> desktop_;
    std::vector<Args> runs_;
    std::vector<std::string> opened_;
};

// song.wav matches both audio/x-wav and audio/wav, while the text/plain entry stays out. Alias
// Player is listed first although its file is written second.
TEST_F(ContextMenuTest, OpenWithListsTheTypesHandlersAndRunsThePathAsOneArgument) {
    std::ofstream(apps_ / "waved.desktop") << "[Desktop Entry]\nType=Application\nName=Wave "
                                              "Editor\nExec=waved --file %f\nMimeType=audio/x-wav;\n";
    std::ofstream(apps_ / "alias.desktop")
        << "[Desktop Entry]\nType=Application\nName=Alias Player\nExec=play %U\nMimeType=audio/wav;\n";
    std::ofstream(apps_ / "other.desktop")
        << "[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=text/plain;\n";
    CShellContextMenu handler(launcher_, fileOps_);
    QMenu menu;
    Populate(menu, handler, "song.wav");
    QMenu* openWith = Submenu(menu, "Open &With");
    ASSERT_TRUE(openWith);
    ASSERT_EQ(openWith->actions().size(), 2);
    EXPECT_EQ(openWith->actions()[0]->text(), "Alias Player");
    EXPECT_EQ(openWith->actions()[1]->text(), "Wave Editor");
    handler.RunCommand(openWith->actions()[1]->data().toInt());
    EXPECT_EQ(runs_, (std::vector<Args>{{"waved", "--file", (root_ / "home/music/song.wav").string()}}));
    // The plain open command goes to the opener callback, not to the runner.
    handler.RunCommand(CShellContextMenu::kCmdOpen);
    EXPECT_EQ(opened_, (Args{(root_ / "home/music/song.wav").string()}));

    // A file with no matching handler still gets the submenu, only without actions.
    CShellContextMenu unknown(launcher_, fileOps_);
    QMenu other;
    Populate(other, unknown, "data.zzqq");
    ASSERT_TRUE(Submenu(other, "Open &With"));
    EXPECT_TRUE(Submenu(other, "Open &With")->actions().isEmpty());
}

TEST_F(ContextMenuTest, SendToShowsEmptyLevelsGrayedAndDropsOnFolderEntries) {
    CShellContextMenu handler(launcher_, fileOps_);
    QMenu menu;
    Populate(menu, handler, "song.wav");
    QMenu* sendTo = Submenu(menu, "Se&nd To");
    ASSERT_TRUE(sendTo);
    ASSERT_EQ(sendTo->actions().size(), 1);
    EXPECT_EQ(sendTo->actions().front()->text(), "(empty)");
    EXPECT_FALSE(sendTo->actions().front()->isEnabled());

    fs::create_directories(sendTo_ / "Nested");
    fs::create_directories(root_ / "backup");
    // The link makes "Backup" an entry to drop on, whereas the real directory "Nested" becomes a
    // submenu. "Nested" comes first despite its name, so subfolders precede entries.
    fs::create_directory_symlink(root_ / "backup", sendTo_ / "Backup");
    std::ofstream(sendTo_ / "tool.desktop") << "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool %F\n";
    CShellContextMenu second(launcher_, fileOps_);
    QMenu filled;
    Populate(filled, second, "song.wav");
    sendTo = Submenu(filled, "Se&nd To");
    ASSERT_TRUE(sendTo);
    ASSERT_EQ(sendTo->actions().size(), 3);
    QMenu* nested = sendTo->actions()[0]->menu();
    ASSERT_TRUE(nested);
    ASSERT_EQ(nested->actions().size(), 1);
    EXPECT_EQ(nested->actions().front()->text(), "(empty)");
    EXPECT_EQ(sendTo->actions()[1]->text(), "Backup");
    EXPECT_EQ(sendTo->actions()[2]->text(), "Tool");
    // Dropping on the link writes into its target and leaves the source in place, so it is a copy
    // and not a move.
    second.RunCommand(sendTo->actions()[1]->data().toInt());
    EXPECT_TRUE(fs::exists(root_ / "backup/song.wav"));
    EXPECT_TRUE(fs::exists(root_ / "home/music/song.wav"));
    second.RunCommand(sendTo->actions()[2]->data().toInt());
    EXPECT_EQ(runs_, (std::vector<Args>{{"tool", (root_ / "home/music/song.wav").string()}}));
}

TEST_F(ContextMenuTest, SendToIdsStopBelow32000) {
    // Ten more links are made than there are ids: the menu stops at 2000 actions and the highest
    // id handed out is 31999.
    for (int i = 0; i < 2010; ++i)
        fs::create_directory_symlink(root_ / "home", sendTo_ / ("entry" + std::to_string(i)));
    QMenu menu;
    int nextId = CShellContextMenu::kCmdSendToFirst;
    std::map<int, fs::path> targets;
    CShellContextMenu::BuildSendToMenu(menu, sendTo_, nextId, targets);
    EXPECT_EQ(menu.actions().size(), 2000);
    EXPECT_EQ(targets.rbegin()->first, 31999);
    EXPECT_EQ(nextId, CShellContextMenu::kCmdSendToEnd);
}

TEST_F(ContextMenuTest, ExecutablesAreNeverStartedFromThePanes) {
    const fs::path script = root_ / "home/music/run.sh";
    std::ofstream(script) << "#!/bin/sh\n";
    // The add option keeps the existing permission bits; the default would replace them and leave
    // the file unreadable.
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    // Both refusals must come before the opener is called, since passing such a path on could
    // start a program. The sound file shows that ordinary files still open.
    EXPECT_FALSE(launcher_.Open(script.string()));
    EXPECT_FALSE(launcher_.Open((sendTo_ / "x.desktop").string()));
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(launcher_.Open((root_ / "home/music/song.wav").string()));
}

}  // namespace
}  // namespace brisquel::controls
