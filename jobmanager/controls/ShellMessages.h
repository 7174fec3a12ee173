#pragma once

#include <QEvent>
#include <cstdint>
#include <string>

#include "jobmanager/controls/CRefresh.h"
#include "jobmanager/controls/ShellTypes.h"

namespace brisquel::controls {

struct ShellItemData;

// The shell views' private messages as event types (Qt's user event range).
enum ShellMessage : int {
    UWM_SELECT_PATH = 0x83ED,     // ShellPathEvent to the tree: select a folder by path
    UWM_SELECTED_PIDL = 0x83EE,   // ShellPidlEvent posted to the tree's second window
    UWM_SELECT_PIDL = 0x83EF,     // ShellPidlEvent to the tree: expand and select
    UWM_TREE_CHANGED = 0x8FA6,    // to the tree: a watched folder changed
    UWM_TREE_POPULATED = 0x8FA8,  // posted by the tree to itself after populating
    UWM_LIST_CHANGED = 0x9389,    // to the list: the shown folder changed
    UWM_LIST_PATH = 0x938A,       // ShellPathEvent to the list: asks the shown folder's path
};

// UWM_NOTIFY_PARENT codes of the shell views.
enum ShellNotify : std::intptr_t {
    kNotifySelection = 1001,    // lParam: CRefreshShellFolder* of the selected folder
    kNotifyShown = 1002,        // lParam: 1 when the notified folder is the Internet folder
    kNotifyListChanged = 1003,  // lParam: const std::string* of the list's report path
    kNotifyTreeChanged = 1004,  // lParam: const std::string* of the tree's root path
};

constexpr QEvent::Type EventType(ShellMessage message) {
    return static_cast<QEvent::Type>(message);
}

// A path given to or asked of a view; `answer` is the message result.
class ShellPathEvent : public QEvent {
public:
    ShellPathEvent(ShellMessage message, std::string path)
        : QEvent(EventType(message)), path(std::move(path)) {}
    std::string path;
    std::intptr_t answer = 0;
};

// An absolute identifier list given to or posted by a view.
class ShellPidlEvent : public QEvent {
public:
    ShellPidlEvent(ShellMessage message, Pidl pidl) : QEvent(EventType(message)), pidl(std::move(pidl)) {}
    Pidl pidl;
    std::intptr_t answer = 0;
};

// The selection notification of the shell tree: the selected item's record and the item.
class CRefreshShellFolder : public CRefresh {
public:
    CRefreshShellFolder(const ShellItemData* record, QStandardItem* item)
        : CRefresh(reinterpret_cast<std::uintptr_t>(record), item) {}
    const ShellItemData* Record() const { return reinterpret_cast<const ShellItemData*>(UserData()); }
};

}  // namespace brisquel::controls
