#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>
#include <string>
#include <string_view>

namespace brisquel::lists {

// The main window's icon in the desktop's notification area: a tool tip, a menu with a bold
// title line, a default command on double click, balloons, and moving the window into the
// tray and back. Without a notification area (many desktops, the offscreen platform) the
// object still holds its menu, balloons report false and minimising leaves the window on
// the taskbar. GUI thread only.
class CSystemTray : public QObject {
    Q_OBJECT
public:
    // Menu commands.
    enum Command : int { kCmdAbout = 32775, kCmdMinimizeMaximize = 32812, kCmdExit = 2 };
    enum class BalloonIcon { Information, Warning };
    // What the user did with the icon.
    enum class TrayEvent { ContextMenu, DoubleClick, BalloonClicked, Other };
    static constexpr int kMaxTipBytes = 127;
    static constexpr int kMaxBalloonTextBytes = 255;
    static constexpr int kMaxBalloonTitleBytes = 63;

    explicit CSystemTray(QObject* parent = nullptr);
    ~CSystemTray() override;

    // Builds the menu of the icon `id` and, when the desktop has a notification area,
    // registers the icon (shown unless `hidden`) with the tool tip cut to 127 bytes, and shows
    // the balloon when a text is given. True when the icon is registered.
    bool Create(QWidget* parent, std::string_view tip, const QIcon& icon, int id, bool hidden = false,
                std::string_view balloonText = {}, std::string_view balloonTitle = {},
                BalloonIcon balloonIcon = BalloonIcon::Information, int balloonSeconds = 10);

    // The window that gets the menu commands and is moved into the tray.
    void SetTarget(QWidget* target) { target_ = target; }
    // The default item: a command, or a position in the menu. Drawn bold.
    void SetDefaultMenuItem(int item, bool byPosition);
    // A bold disabled title line with a separator under it, at the top of the menu.
    void AddMenuTitle(std::string_view text);

    // Answers what the user did with the icon `id`: the context click shows the menu, a double
    // click sends the default item's command to the target, a balloon click restores the
    // target. 0 when the icon or the target is not there (or no default command), else 1.
    int OnTrayNotify(int id, TrayEvent event);

    // Shows a balloon for `seconds`; text cut to 255 bytes, title to 63. False without a
    // notification area.
    bool ShowBalloon(std::string_view text, std::string_view title, BalloonIcon icon, int seconds);

    // Takes the window off the screen and the taskbar into the tray; without a notification
    // area it is minimised normally. RestoreFromTray brings it back and activates it.
    static void MinimizeToTray(QWidget* window);
    static void RestoreFromTray(QWidget* window);

    QMenu& Menu() { return *menu_; }
    QString ToolTip() const { return tip_; }
    bool Registered() const { return icon_ != nullptr; }

signals:
    // A menu command sent to the target (the tray's menu or its default item).
    void menuCommand(int command);

private:
    QAction* DefaultAction() const;

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    QPointer<QWidget> target_;
    int id_ = 0;
    int defaultItem_ = 0;
    bool defaultByPosition_ = true;
    QString tip_;
};

// The longest prefix of a UTF-8 text of at most `maxBytes` bytes that ends on a whole
// character.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace brisquel::lists
