/*
 * Checks the menu helpers and the status bar through their visible effects: the order in which
 * hooks see an event, the texts and icons put on menu actions, the status tips sent to an owner
 * window, and the pixels and archive bytes of the panes. Hooks and the test window write to one
 * log owned by the fixture, so a single comparison shows both who was reached and in what order.
 * The menu tests follow the manager's order of use: load images, accelerators or a handler,
 * convert the menu, then drive it with events or signals. The text and mnemonic functions are
 * tested as plain functions on tables of strings.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStatusTipEvent>
#include <memory>
#include <string>
#include <vector>

#include "jobmanager/controls/CCoolMenuManager.h"
#include "jobmanager/controls/CSubclassWnd.h"
#include "jobmanager/controls/CUIStatusBar.h"
#include "jobmanager/controls/MenuText.h"
#include "tests/support/QtApp.h"

namespace brisquel::controls {
namespace {

class RecordingHook : public CSubclassWnd {
public:
    RecordingHook(std::vector<std::string>& log, std::string name, bool consume = false)
        : log_(log), name_(std::move(name)), consume_(consume) {}

protected:
    bool WindowProc(QObject* window, QEvent* event) override {
        // The name is logged before the event is passed on, so the log order is the order in which
        // the hooks were called.
        if (event->type() == QEvent::User) log_.push_back(name_);
        // Returning true ends the chain here, while the base call hands the event to the hook
        // installed earlier or to the window itself.
        return consume_ && event->type() == QEvent::User ? true : CSubclassWnd::WindowProc(window, event);
    }

private:
    // A reference to the fixture's log, which must outlive the hook.
    std::vector<std::string>& log_;
    std::string name_;
    bool consume_;
};

// A window that records the user events and status tips that reach it.
class Window : public QWidget {
public:
    explicit Window(std::vector<std::string>& log) : log_(log) {}
    QString statusTip;
    // Counts the tips as well as keeping the last one, because an empty tip looks the same as no
    // tip when judged by its text.
    int statusTips = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) log_.push_back("window");
        if (event->type() == QEvent::StatusTip) {
            statusTip = static_cast<QStatusTipEvent*>(event)->tip();
            ++statusTips;
        }
        return QWidget::event(event);
    }

private:
    std::vector<std::string>& log_;
};

class MenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureQtApp(); }

    // Clearing the log first makes each result cover one event. sendEvent delivers before it
    // returns, so the log is complete when it is copied out.
    std::vector<std::string> Send(QWidget& window) {
        log_.clear();
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&window, &event);
        return log_;
    }

    std::vector<std::string> log_;
};

TEST_F(MenuTest, HooksChainLatestFirst) {
    Window window(log_);
    RecordingHook first(log_, "first");
    RecordingHook second(log_, "second");
    first.HookWindow(&window);
    second.HookWindow(&window);
    EXPECT_EQ(Send(window), (std::vector<std::string>{"second", "first", "window"}));
    // Unhooking the older hook takes it out from under the newer one, and the chain must close
    // over the gap.
    first.HookWindow(nullptr);
    EXPECT_EQ(Send(window), (std::vector<std::string>{"second", "window"}));
    second.HookWindow(nullptr);
    EXPECT_EQ(Send(window), (std::vector<std::string>{"window"}));

    // The stopper is hooked last and therefore sees the event first. As it returns true, neither
    // "first" nor the window gets to log.
    RecordingHook stopper(log_, "stopper", true);
    first.HookWindow(&window);
    stopper.HookWindow(&window);
    EXPECT_EQ(Send(window), (std::vector<std::string>{"stopper"}));
}

TEST_F(MenuTest, DestroyedWindowLeavesItsHooksUnhooked) {
    RecordingHook hook(log_, "hook");
    {
        // The inner scope destroys the window while the hook is still alive, the order in which a
        // hook could be left holding a dead pointer.
        auto window = std::make_unique<Window>(log_);
        hook.HookWindow(window.get());
        EXPECT_TRUE(hook.IsHooked());
    }
    EXPECT_FALSE(hook.IsHooked());
}

TEST(MenuText, AcceleratorTextsInTheSystemOrder) {
    using A = Accelerator;
    const struct {
        std::vector<Accelerator> accelerators;
        const char* text;
    } cases[] = {
        {{{A::kVirtKey | A::kControl, Qt::Key_O, 1}}, "Ctrl+O"},
        {{{A::kVirtKey | A::kShift | A::kControl | A::kAlt, Qt::Key_F5, 1}}, "Alt+Ctrl+Shift+F5"},
        {{{A::kVirtKey, Qt::Key_Home, 1}}, "Home"},
        {{{A::kVirtKey, Qt::Key_PageDown, 1}}, "PgDn"},
        {{{A::kVirtKey | A::kShift, Qt::Key_Insert, 1}, {A::kVirtKey, Qt::Key_Delete, 1}}, "Shift+Ins, Del"},
        {{{A::kControl, 'q', 1}}, "Ctrl+q"},
    };
    // Modifiers come out as Alt, Ctrl, Shift whatever order the flags were combined in, and
    // several accelerators are joined with a comma. Without kVirtKey the key is a character and
    // keeps its case, hence "Ctrl+q".
    for (const auto& c : cases) EXPECT_EQ(AcceleratorText(c.accelerators), c.text);
    const std::vector<Accelerator> open{{A::kVirtKey | A::kControl, Qt::Key_O, 7}};
    // Text after the tab is replaced, not added to; with no accelerators the tab goes as well.
    EXPECT_EQ(ItemTextWithAccelerators("&Open\tCtrl+X", open), "&Open\tCtrl+O");
    EXPECT_EQ(ItemTextWithAccelerators("&Open\tCtrl+X", {}), "&Open");
}

TEST(MenuText, MnemonicsExecuteOneAndCycleSeveral) {
    // The letter after a single ampersand is the mnemonic. A doubled ampersand is a literal one,
    // so "a&&s" answers to neither 'a' nor 's', and the empty text matches nothing.
    const std::vector<std::string> texts{"&Open", "&Save", "", "Save &As", "&Select", "a&&s"};
    EXPECT_EQ(MatchMenuChar(texts, -1, 'o').action, MenuCharResult::kExecute);
    EXPECT_EQ(MatchMenuChar(texts, -1, 'o').index, 0);
    EXPECT_EQ(MatchMenuChar(texts, -1, 'x').action, MenuCharResult::kNone);
    // Case is ignored, so 'S' finds both "&Save" at 1 and "&Select" at 4. With two matches the
    // entry is selected, not executed, and the search starts after the current index.
    const auto first = MatchMenuChar(texts, -1, 'S');
    EXPECT_EQ(first.action, MenuCharResult::kSelect);
    EXPECT_EQ(first.index, 1);
    EXPECT_EQ(MatchMenuChar(texts, 1, 's').index, 4);
    EXPECT_EQ(MatchMenuChar(texts, 4, 's').index, 1);  // wraps to the first
    EXPECT_EQ(MatchMenuChar(texts, -1, 'a').action, MenuCharResult::kExecute);
    EXPECT_EQ(MatchMenuChar(texts, -1, 'a').index, 3);
}

TEST_F(MenuTest, ManagerDressesMenusAndUndressesThem) {
    CCoolMenuManager manager;
    QPixmap strip(32, 16);
    strip.fill(Qt::red);
    // The strip holds 32 / 16 = 2 images for three entries, one of which is 0, and the load must
    // accept that.
    const int commands[] = {100, 0, 101};
    EXPECT_TRUE(manager.LoadToolbar(strip, QSize(16, 16), commands));
    const int other[] = {102};
    // Images of another size are refused once 16 by 16 is in use, and command 102 must then have
    // no icon, as checked further down.
    EXPECT_FALSE(manager.LoadToolbar(QPixmap(24, 24), QSize(24, 24), other));
    const Accelerator accelerators[] = {{Accelerator::kVirtKey | Accelerator::kControl, Qt::Key_O, 100},
                                        {Accelerator::kVirtKey, Qt::Key_F3, 100}};
    manager.LoadAccel(accelerators);

    QMenu menu;
    QAction* open = menu.addAction("&Open");
    // The action's data holds the command number that ties it to its image and accelerators. An
    // action without data keeps its plain text.
    open->setData(100);
    QAction* plain = menu.addAction("&Plain");
    manager.ConvertMenu(&menu, true);
    // Both accelerators of command 100 are shown, the later table entry first.
    EXPECT_EQ(open->text(), "&Open\tF3, Ctrl+O");
    EXPECT_FALSE(open->icon().isNull());
    EXPECT_EQ(plain->text(), "&Plain");
    EXPECT_TRUE(manager.CommandIcon(102).isNull());

    int triggered = 0;
    QObject::connect(open, &QAction::triggered, [&] { ++triggered; });
    // The key comes without Ctrl, so it reaches the action through the mnemonic in "&Open" and not
    // through the accelerator.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, "o");
    QCoreApplication::sendEvent(&menu, &key);
    EXPECT_EQ(triggered, 1);

    manager.ConvertMenu(&menu, false);
    EXPECT_EQ(open->text(), "&Open");
    EXPECT_TRUE(open->icon().isNull());
}

TEST_F(MenuTest, HandlerHelpTextsBecomeStatusTipsUntilTheMenuCloses) {
    Window owner(log_);
    CCoolMenuManager manager;
    manager.Install(&owner);
    QMenu menu;
    QAction* inRange = menu.addAction("Send To");
    inRange->setData(205);
    QAction* outside = menu.addAction("Other");
    outside->setData(300);
    manager.ConvertMenu(&menu, true);
    // The handler receives the distance from the start of its range: command 205 in a range from
    // 200 gives 5.
    manager.SetShellHandler([](int offset) { return QString("help %1").arg(offset); }, 200, 210);

    emit menu.hovered(inRange);
    EXPECT_EQ(owner.statusTip, "help 5");
    // Leaving the range sends an empty tip, which clears the help text of the item before.
    emit menu.hovered(outside);
    EXPECT_EQ(owner.statusTip, "");
    emit menu.aboutToHide();
    const int tips = owner.statusTips;
    emit menu.hovered(inRange);
    EXPECT_EQ(owner.statusTips, tips);  // the handler is forgotten
}

TEST_F(MenuTest, StatusBarPanesDrawAndArchive) {
    CUIStatusBar bar;
    bar.AddPane(7, 0x100, 80).images = {0, 1};
    bar.AddPane(9, 0, 40);
    // 0 finds the first pane, other values are matched against the ids, and an unknown id gives
    // null.
    EXPECT_EQ(bar.FindPane(0)->id, 7u);
    EXPECT_EQ(bar.FindPane(9)->width, 40);
    EXPECT_EQ(bar.FindPane(5), nullptr);
    EXPECT_EQ(CUIStatusBar::TextLeft(10, 2, 16), 10 + 2 * 16 + 10);

    QImage image(50, 20, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    // QImage shares its pixels until one copy is written to, so this copy keeps the state before
    // painting.
    const QImage before = image;
    {
        // The block ends the painter before the image is compared.
        QPainter painter(&image);
        bar.DrawPane(painter, image.rect(), 5, "no pane");
    }
    EXPECT_EQ(image, before);  // a pane without a pane object stays blank
    {
        QPainter painter(&image);
        bar.DrawPane(painter, image.rect(), 9, "x");
    }
    EXPECT_NE(image, before);

    archive::Writer writer;
    bar.Store(writer);
    const auto& bytes = writer.Bytes();
    const std::string name = "CStatusBarPane";
    // The little-endian layout starts with the pane count. The class name is spelled out for the
    // first pane, while the second has the two bytes 0x01, 0x80 in its place. Id, style and width
    // follow as four bytes each.
    std::vector<std::uint8_t> head{2, 0, 0xFF, 0xFF, 0, 0, static_cast<std::uint8_t>(name.size()), 0};
    head.insert(head.end(), name.begin(), name.end());
    head.insert(head.end(), {7, 0, 0, 0, 0, 1, 0, 0, 80, 0, 0, 0, 0x01, 0x80, 9, 0, 0, 0});
    // Without this check the iterator below could run past the end of a short archive.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())),
        head);

    CUIStatusBar loaded;
    archive::Reader reader(bytes);
    ASSERT_TRUE(loaded.Load(reader));
    ASSERT_NE(loaded.FindPane(9), nullptr);
    EXPECT_EQ(loaded.FindPane(7)->style, 0x100u);
    // The image list is not archived, so a loaded pane has none although the stored one had two.
    EXPECT_TRUE(loaded.FindPane(7)->images.empty());

    // With the last three bytes gone the load must fail, and the panes from the earlier load must
    // still be there.
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 3);
    archive::Reader shortReader(cut);
    EXPECT_FALSE(loaded.Load(shortReader));
    EXPECT_NE(loaded.FindPane(9), nullptr);
}

}  // namespace
}  // namespace brisquel::controls
