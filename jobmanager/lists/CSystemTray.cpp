/*
 * Keeps a tray menu and, where the desktop allows it, a tray icon, and turns both into one signal.
 * Create fills the menu first and makes the icon second, so the menu is there even when the icon
 * is not. Icon events go through OnTrayNotify, which pops up the menu, emits the default item's
 * command or restores the target window; menu choices come back through the handler set in the
 * constructor. Both paths end in menuCommand. A menu title has to be added after Create, which
 * empties the menu.
 */
#include "jobmanager/lists/CSystemTray.h"

#include <QApplication>
#include <QCursor>

namespace brisquel::lists {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Cut(std::string_view text, int maxBytes) {
    return QString::fromStdString(CutUtf8(text, static_cast<std::size_t>(maxBytes)));
}

void SetBold(QAction* action, bool bold) {
    QFont font = action->font();
    font.setBold(bold);
    action->setFont(font);
}

}  // namespace

// The early return guarantees that text[end] exists. That byte is the first one dropped: while it
// is a continuation byte, the cut lies inside a character. For the bytes 61 C3 A9 and a limit of
// 2, A9 moves the end to 1, C3 stops it, and one byte is kept.
std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t end = maxBytes;
    // Step back over continuation bytes so that no character is cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

CSystemTray::CSystemTray(QObject* parent) : QObject(parent), menu_(std::make_unique<QMenu>()) {
    // Connected once for the menu's whole life, so refilling the menu in Create needs no new
    // connection. Data 0 marks an entry without a command, such as the title.
    connect(menu_.get(), &QMenu::triggered, this, [this](QAction* action) {
        const int command = action->data().toInt();
        if (command != 0) emit menuCommand(command);
    });
}

CSystemTray::~CSystemTray() = default;

bool CSystemTray::Create(QWidget* parent, std::string_view tip, const QIcon& icon, int id, bool hidden,
                         std::string_view balloonText, std::string_view balloonTitle, BalloonIcon balloonIcon,
                         int balloonSeconds) {
    id_ = id;
    // A target set earlier through SetTarget wins over `parent`.
    if (!target_) target_ = parent;
    tip_ = Cut(tip, kMaxTipBytes);

    menu_->clear();
    menu_->addAction(tr("&About"))->setData(static_cast<int>(kCmdAbout));
    menu_->addSeparator();
    menu_->addAction(tr("&Minimize/Maximize"))->setData(static_cast<int>(kCmdMinimizeMaximize));
    menu_->addSeparator();
    menu_->addAction(tr("&Exit"))->setData(static_cast<int>(kCmdExit));

    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    icon_->setToolTip(tip_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
            case QSystemTrayIcon::Context:
                OnTrayNotify(id_, TrayEvent::ContextMenu);
                break;
            case QSystemTrayIcon::DoubleClick:
                OnTrayNotify(id_, TrayEvent::DoubleClick);
                break;
            default:
                OnTrayNotify(id_, TrayEvent::Other);
                break;
        }
    });
    connect(icon_.get(), &QSystemTrayIcon::messageClicked, this,
            [this] { OnTrayNotify(id_, TrayEvent::BalloonClicked); });
    if (!hidden) icon_->show();
    if (!balloonText.empty()) ShowBalloon(balloonText, balloonTitle, balloonIcon, balloonSeconds);
    return true;
}

// A position counts separators too: after Create, 0 is About, 2 Minimize/Maximize and 4 Exit, and
// AddMenuTitle shifts each of them by two.
QAction* CSystemTray::DefaultAction() const {
    const QList<QAction*> actions = menu_->actions();
    if (defaultByPosition_)
        return defaultItem_ >= 0 && defaultItem_ < actions.size() ? actions[defaultItem_] : nullptr;
    for (QAction* action : actions)
        if (!action->isSeparator() && action->data().toInt() == defaultItem_) return action;
    return nullptr;
}

void CSystemTray::SetDefaultMenuItem(int item, bool byPosition) {
    // Equal stored values alone are not enough to skip the work: until the menu has a default
    // action, even an unchanged item must be applied and drawn bold.
    if (item == defaultItem_ && byPosition == defaultByPosition_ && menu_->defaultAction()) return;
    if (QAction* old = menu_->defaultAction()) SetBold(old, false);
    defaultItem_ = item;
    defaultByPosition_ = byPosition;
    QAction* action = DefaultAction();
    menu_->setDefaultAction(action);
    if (action) SetBold(action, true);
}

void CSystemTray::AddMenuTitle(std::string_view text) {
    QAction* first = menu_->actions().isEmpty() ? nullptr : menu_->actions().front();
    auto* title = new QAction(FromUtf8(text), menu_.get());  // owned by the menu
    title->setEnabled(false);
    title->setData(0);
    SetBold(title, true);
    // Both inserts go before the same `first`, which yields title, separator, old items. In an
    // empty menu `first` is null and both are appended.
    menu_->insertAction(first, title);
    menu_->insertSeparator(first);
}

int CSystemTray::OnTrayNotify(int id, TrayEvent event) {
    if (id != id_) return 0;
    QWidget* target = target_ ? target_.data() : QApplication::activeWindow();
    if (!target) return 0;
    switch (event) {
        case TrayEvent::ContextMenu:
            SetDefaultMenuItem(defaultItem_, defaultByPosition_);
            target->activateWindow();
            // popup returns at once; the choice arrives later through the menu's triggered signal.
            menu_->popup(QCursor::pos());
            return 1;
        case TrayEvent::DoubleClick: {
            target->activateWindow();
            const QAction* action = DefaultAction();
            if (!action) return 0;
            emit menuCommand(action->data().toInt());
            return 1;
        }
        case TrayEvent::BalloonClicked:
            RestoreFromTray(target);
            return 1;
        case TrayEvent::Other:
            return 1;
    }
    return 1;
}

bool CSystemTray::ShowBalloon(std::string_view text, std::string_view title, BalloonIcon icon, int seconds) {
    if (!icon_ || !QSystemTrayIcon::supportsMessages()) return false;
    icon_->showMessage(Cut(title, kMaxBalloonTitleBytes), Cut(text, kMaxBalloonTextBytes),
                       icon == BalloonIcon::Warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                       seconds * 1000);
    return true;
}

void CSystemTray::MinimizeToTray(QWidget* window) {
    if (!window) return;
    // A hidden top-level window has no taskbar button; without a tray there would be no way
    // back, so it is minimised instead.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        window->hide();
    else
        window->showMinimized();
}

void CSystemTray::RestoreFromTray(QWidget* window) {
    if (!window) return;
    // Undoes both outcomes of MinimizeToTray, since showNormal shows a hidden window and also ends
    // the minimised state.
    window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace brisquel::lists
