/*
 * Builds a context menu for shell items and later carries out the command picked from it. Populate
 * collects the items' paths and gives out command numbers, recording what each Open With or Send
 * To number stands for. RunCommand looks the number up in those records, so it must follow the
 * Populate call that made the menu. Depending on the command, the work goes to the launcher, the
 * file operations or the owner's callbacks.
 */
#include "jobmanager/controls/CShellContextMenu.h"

#include <QAction>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/Paths.h"
#include "jobmanager/controls/CShellPidl.h"
#include "jobmanager/controls/FileOps.h"
#include "jobmanager/controls/Launcher.h"
#include "jobmanager/controls/ShellIcons.h"

namespace brisquel::controls {
namespace fs = std::filesystem;
namespace {

// Entries are read whole into memory, so larger files (over 1 MiB) are not taken as entries.
constexpr std::uintmax_t kMaxEntryBytes = 1 << 20;

std::optional<DesktopEntry> ReadEntry(const fs::path& path) {
    std::error_code ec;
    // On an error file_size returns the largest possible value, so a file whose size can't be read
    // is turned down by the same comparison.
    if (path.extension() != ".desktop" || !fs::is_regular_file(path, ec) ||
        fs::file_size(path, ec) > kMaxEntryBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto entry = ParseDesktopEntry(text.str());
    if (entry) {
        // The parsed text doesn't hold its own location, so the file name and path are filled in
        // here.
        entry->id = path.filename().string();
        entry->path = path.string();
    }
    return entry;
}

QIcon EntryIcon(const std::string& icon) {
    if (icon.empty()) return {};
    const QString name = QString::fromStdString(icon);
    // An absolute path names an image file; anything else is looked up in the icon theme and may
    // give a null icon.
    return icon.front() == '/' ? QIcon(name) : QIcon::fromTheme(name);
}

QAction* AddCommand(QMenu& menu, const QString& text, int command, const QIcon& icon = {}) {
    QAction* action = menu.addAction(icon, text);
    action->setData(command);
    return action;
}

}  // namespace

// Both services are kept by reference and must outlive this object.
CShellContextMenu::CShellContextMenu(const Launcher& launcher, FileOps& fileOps)
    : launcher_(launcher),
      fileOps_(fileOps),
      applicationDirs_(ApplicationDirs()),
      sendTo_(DefaultSendToFolder()) {}

fs::path CShellContextMenu::DefaultSendToFolder() {
    return paths::AppDataFolder("Trundlebay") / "SendTo";
}

void CShellContextMenu::Populate(QMenu& menu, const ShellFolder& folder, std::span<const Pidl> items) {
    // Drops the records of the previous menu, so its numbers no longer lead anywhere. The menu
    // passed in is not cleared.
    paths_.clear();
    openWith_.clear();
    sendToTargets_.clear();
    bool firstIsFolder = false;
    for (const Pidl& item : items) {
        const auto path = folder.GetDisplayNameOf(item, NameForm::kForParsing);
        if (!path || path->empty()) continue;
        // Describes the first item that has a path, the same one that Open With uses. Unknown
        // attributes count as not a folder.
        if (paths_.empty()) firstIsFolder = folder.GetAttributesOf(item).value_or(0) & kAttrFolder;
        paths_.push_back(*path);
    }
    if (!paths_.empty()) {
        QAction* open = AddCommand(menu, QStringLiteral("&Open"), kCmdOpen);
        QFont bold = open->font();
        bold.setBold(true);
        open->setFont(bold);
        AddOpenWith(menu, paths_.front(), firstIsFolder);
        menu.addSeparator();
        QMenu* sendTo = menu.addMenu(QStringLiteral("Se&nd To"));
        int nextId = kCmdSendToFirst;
        BuildSendToMenu(*sendTo, sendTo_, nextId, sendToTargets_);
        menu.addSeparator();
    }
    QAction* rename = AddCommand(menu, QStringLiteral("Rena&me"), kCmdRename);
    // Two items of which only one has a path still leave Rename disabled, since both counts must
    // be 1.
    rename->setEnabled(items.size() == 1 && paths_.size() == 1);
    AddCommand(menu, QStringLiteral("P&roperties"), kCmdProperties)->setEnabled(!paths_.empty());
}

void CShellContextMenu::AddOpenWith(QMenu& menu, const std::string& path, bool folder) {
    QMenu* openWith = menu.addMenu(QStringLiteral("Open &With"));
    const FileType type = ShellIcons::Get().TypeOf(path, folder);
    // Entries may name the type by one of its aliases ("audio/wav" for "audio/x-wav").
    std::vector<std::string> names{type.mimeName};
    for (const QString& alias :
         QMimeDatabase().mimeTypeForName(QString::fromStdString(type.mimeName)).aliases())
        names.push_back(alias.toStdString());
    int command = kCmdOpenWithFirst;
    for (DesktopEntry& entry : FindHandlers(names, applicationDirs_)) {
        // Numbers run from 20100 to 20126, so at most 27 handlers are listed.
        if (command >= kCmdOpenWithEnd) break;
        AddCommand(*openWith, QString::fromStdString(entry.name), command, EntryIcon(entry.icon));
        // The entry is moved only now, after its name and icon were used for the action.
        openWith_.emplace(command++, std::move(entry));
    }
    openWith->setEnabled(!openWith->isEmpty());
}

// Calls itself for subfolders. nextId and targets are shared by all levels, which keeps the
// numbers unique across the whole tree.
void CShellContextMenu::BuildSendToMenu(QMenu& menu, const fs::path& folder, int& nextId,
                                        std::map<int, fs::path>& targets) {
    std::vector<fs::path> folders;
    std::vector<fs::path> entries;
    std::error_code ec;
    // A folder that can't be opened makes the iterator equal to the end, so it is shown like an
    // empty one.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.filename().string().front() == '.') continue;
        std::error_code typeError;
        // is_directory follows links, so a linked folder needs the extra test. It becomes a copy
        // target instead of a submenu, which also keeps a link to a parent folder from recursing
        // forever.
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            folders.push_back(path);
        else if (it->is_directory(typeError) || path.extension() == ".desktop")
            entries.push_back(path);
    }
    int added = 0;
    QFileIconProvider provider;
    for (const fs::path& sub : folders) {
        if (nextId >= kCmdSendToEnd) break;
        QMenu* submenu = new QMenu(QString::fromStdString(sub.filename().string()), &menu);
        submenu->setIcon(ShellIcons::Get().Icon(ShellIcons::kClosedFolder));
        // Submenus go in front of actions already in the menu. Past the last action value() gives
        // null, and insertMenu then appends.
        QAction* before = menu.actions().value(added);
        menu.insertMenu(before, submenu);
        ++added;
        BuildSendToMenu(*submenu, sub, nextId, targets);
    }
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        const int c = NaturalCompare(a.filename().string(), b.filename().string());
        // Names that compare as equal are ordered by their exact spelling, so the order does not
        // depend on the enumeration.
        return c != 0 ? c < 0 : a.filename() < b.filename();
    });
    for (const fs::path& entry : entries) {
        if (nextId >= kCmdSendToEnd) break;
        QString text = QString::fromStdString(entry.filename().string());
        QIcon icon = provider.icon(QFileInfo(QString::fromStdString(entry.string())));
        if (const auto desktop = ReadEntry(entry)) {
            text = QString::fromStdString(desktop->name);
            if (const QIcon own = EntryIcon(desktop->icon); !own.isNull()) icon = own;
        } else if (entry.extension() == ".desktop") {
            // An unreadable desktop entry is left out before it takes a number. A linked folder
            // gets past this test and keeps its file name.
            continue;
        }
        AddCommand(menu, text, nextId, icon);
        targets.emplace(nextId++, entry);
        ++added;
    }
    if (added == 0 && nextId < kCmdSendToEnd) {
        // The placeholder uses up a number but has no target, so RunCommand would find nothing to
        // do for it.
        AddCommand(menu, QStringLiteral("(empty)"), nextId++)->setEnabled(false);
    }
}

void CShellContextMenu::RunCommand(int command) {
    if (command == 0) return;
    if (command == kCmdOpen) {
        for (const std::string& path : paths_) launcher_.Open(path);
    } else if (command == kCmdRename) {
        if (onRename) onRename();
    } else if (command == kCmdProperties) {
        if (onProperties && !paths_.empty()) onProperties(paths_.front());
    } else if (const auto entry = openWith_.find(command); entry != openWith_.end()) {
        // ExpandExec may yield several command lines for the paths, or none at all; each one is
        // launched separately.
        if (const auto commands = ExpandExec(entry->second, paths_))
            for (const auto& argv : *commands) launcher_.Run(argv);
    } else if (const auto target = sendToTargets_.find(command); target != sendToTargets_.end()) {
        std::error_code ec;
        // The target is examined again at this point, since it may have changed after the menu was
        // built. A desktop entry is reread too, and one that has vanished does nothing.
        if (fs::is_directory(target->second, ec)) {
            std::vector<fs::path> sources(paths_.begin(), paths_.end());
            fileOps_.Copy(sources, target->second);
        } else if (const auto desktop = ReadEntry(target->second)) {
            if (const auto commands = ExpandExec(*desktop, paths_))
                for (const auto& argv : *commands) launcher_.Run(argv);
        }
    }
}

}  // namespace brisquel::controls
