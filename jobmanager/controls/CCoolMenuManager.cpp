/*
 * Dresses menu actions from tables of images and accelerators, both keyed by command id.
 * LoadToolbar and LoadAccel fill the tables, ConvertMenu registers a menu once, and ConvertAction
 * rebuilds an action's text and icon from them whenever its menu is about to show, so tables
 * loaded later still take effect. Registered menus also route hovering and key presses here, for
 * status tips and mnemonics.
 */
#include "jobmanager/controls/CCoolMenuManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStatusTipEvent>
#include <algorithm>

namespace brisquel::controls {
namespace {

// The action's own text and icon, kept while it is dressed.
constexpr const char* kPlainText = "brisquelPlainText";
constexpr const char* kPlainIcon = "brisquelPlainIcon";

}  // namespace

CCoolMenuManager::~CCoolMenuManager() {
    for (const auto& menu : converted_)
        if (menu) ConvertMenu(menu, false);
    Destroy();
}

CCoolMenuManager& theMenuManager() {
    static CCoolMenuManager manager;
    return manager;
}

void CCoolMenuManager::Install(QWidget* owner) {
    HookWindow(owner);
}

void CCoolMenuManager::Uninstall() {
    HookWindow(nullptr);
}

bool CCoolMenuManager::LoadToolbar(const QPixmap& strip, QSize imageSize, std::span<const int> commands) {
    if (strip.isNull() || imageSize.isEmpty()) return false;
    if (imageSize_.isValid() && imageSize_ != imageSize) return false;
    imageSize_ = imageSize;
    int button = 0;
    for (int command : commands) {
        if (command == 0) continue;
        const QRect cell(button * imageSize.width(), 0, imageSize.width(), imageSize.height());
        // Counted before the checks below, so a command that already has an image still uses up
        // its cell, while a separator uses none: with 16-pixel images, {10, 0, 11} puts the image
        // of 11 at x = 16.
        ++button;
        if (images_.count(command) || !strip.rect().contains(cell)) continue;
        images_[command] = QIcon(strip.copy(cell));
    }
    return true;
}

void CCoolMenuManager::LoadAccel(std::span<const Accelerator> accelerators) {
    accelerators_.clear();
    table_.assign(accelerators.begin(), accelerators.end());
    // A multimap keeps equal keys in insertion order, which AcceleratorsOf relies on when it
    // reverses them.
    for (const Accelerator& accelerator : table_) accelerators_.emplace(accelerator.command, accelerator);
}

void CCoolMenuManager::Destroy() {
    images_.clear();
    // With no valid size left, the next toolbar is free to set a new one.
    imageSize_ = QSize();
    accelerators_.clear();
    table_.clear();
}

QIcon CCoolMenuManager::CommandIcon(int command) const {
    const auto found = images_.find(command);
    return found == images_.end() ? QIcon() : found->second;
}

std::vector<Accelerator> CCoolMenuManager::AcceleratorsOf(int command) const {
    std::vector<Accelerator> list;
    const auto [begin, end] = accelerators_.equal_range(command);
    for (auto it = begin; it != end; ++it) list.push_back(it->second);
    // The last accelerator in the table comes first.
    std::reverse(list.begin(), list.end());
    return list;
}

void CCoolMenuManager::ConvertAction(QAction* action, bool convert) {
    if (action->isSeparator()) return;
    if (QMenu* sub = action->menu()) ConvertMenu(sub, convert);
    bool isCommand = false;
    const int command = action->data().toInt(&isCommand);
    if (!isCommand) return;
    // The plain form is saved only at the first dressing; later ones start from it again, so
    // accelerator texts don't pile up behind each other.
    if (!action->property(kPlainText).isValid()) {
        action->setProperty(kPlainText, action->text());
        action->setProperty(kPlainIcon, action->icon());
    }
    const QString plain = action->property(kPlainText).toString();
    if (!convert) {
        action->setText(plain);
        action->setIcon(action->property(kPlainIcon).value<QIcon>());
        // An invalid QVariant removes the property, so the next dressing saves the text and icon
        // afresh.
        action->setProperty(kPlainText, QVariant());
        action->setProperty(kPlainIcon, QVariant());
        return;
    }
    const auto accelerators = AcceleratorsOf(command);
    action->setText(QString::fromStdString(ItemTextWithAccelerators(plain.toStdString(), accelerators)));
    const QIcon icon = CommandIcon(command);
    if (!icon.isNull()) action->setIcon(icon);
}

void CCoolMenuManager::ConvertMenu(QMenu* menu, bool convert) {
    if (!menu) return;
    // A menu already in the list is only dressed again; connecting it at each aboutToShow would
    // multiply its signals.
    const auto known = std::find(converted_.begin(), converted_.end(), menu);
    if (convert && known == converted_.end()) {
        converted_.emplace_back(menu);
        menu->installEventFilter(this);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { ConvertMenu(menu, true); });
        connect(menu, &QMenu::hovered, this, &CCoolMenuManager::OnHovered);
        connect(menu, &QMenu::aboutToHide, this, [this] {
            if (helpText_) SendStatus(QString());
            helpText_ = nullptr;
        });
    } else if (!convert && known != converted_.end()) {
        converted_.erase(known);
        menu->removeEventFilter(this);
        disconnect(menu, nullptr, this, nullptr);
    }
    for (QAction* action : menu->actions()) ConvertAction(action, convert);
}

void CCoolMenuManager::SetShellHandler(std::function<QString(int)> helpText, int first, int last) {
    helpText_ = std::move(helpText);
    first_ = first;
    last_ = last;
}

void CCoolMenuManager::OnHovered(QAction* action) {
    if (!helpText_) return;
    bool isCommand = false;
    const int command = action->data().toInt(&isCommand);
    QString text;
    // With first_ at 100, command 103 asks for text 3. A submenu or a command outside the range
    // sends an empty text, which clears the previous tip.
    if (isCommand && !action->menu() && command >= first_ && command <= last_)
        text = helpText_(command - first_);
    SendStatus(text.left(260));
}

void CCoolMenuManager::SendStatus(const QString& text) {
    QWidget* target = Owner() ? Owner() : QApplication::activeWindow();
    if (!target) return;
    // sendEvent delivers before it returns, so the event can live on the stack.
    QStatusTipEvent tip(text);
    QCoreApplication::sendEvent(target, &tip);
}

bool CCoolMenuManager::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || event->type() != QEvent::KeyPress) return CSubclassWnd::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl and Alt combinations and keys that don't give exactly one character are left to the
    // menu itself.
    if (key->text().size() != 1 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const QList<QAction*> actions = menu->actions();
    // Separators keep an empty entry so that an index into texts is also an index into actions.
    std::vector<std::string> texts;
    for (QAction* action : actions)
        texts.push_back(action->isSeparator() ? std::string() : action->text().toStdString());
    const int highlighted = static_cast<int>(actions.indexOf(menu->activeAction()));
    const MenuCharResult result = MatchMenuChar(texts, highlighted, key->text().at(0).toLatin1());
    if (result.action == MenuCharResult::kNone) return false;
    QAction* target = actions[result.index];
    if (result.action == MenuCharResult::kExecute) {
        menu->setActiveAction(target);
        target->trigger();
        menu->close();
    } else {
        menu->setActiveAction(target);
    }
    // Consumes the key, so QMenu doesn't apply its own mnemonic handling as well.
    return true;
}

}  // namespace brisquel::controls
