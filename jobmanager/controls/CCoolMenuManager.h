#pragma once

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "jobmanager/controls/CSubclassWnd.h"
#include "jobmanager/controls/MenuText.h"

namespace brisquel::controls {

// Dresses the popup menus of an owner window: each action whose data is a command id gets
// the command's toolbar image and its accelerator texts after a tab; menus answer mnemonic
// keys by the system's rule (one match executes, several select in turn); and while a
// context-menu handler is set, hovering its commands sends the handler's help text to the
// owner window as a status tip. Menus are dressed when they are about to show. The program
// keeps one manager, theMenuManager(). GUI thread only.
class CCoolMenuManager : public CSubclassWnd {
    Q_OBJECT
public:
    CCoolMenuManager() = default;
    ~CCoolMenuManager() override;

    void Install(QWidget* owner);
    void Uninstall();
    QWidget* Owner() const { return HookedWindow(); }

    // Takes a toolbar: its image strip (one image per button, `imageSize` each) and one
    // command id per button (0 for a separator, which has no image). The first toolbar sets
    // the image size; one of another size is refused. The first toolbar to name a command
    // gives its image.
    bool LoadToolbar(const QPixmap& strip, QSize imageSize, std::span<const int> commands);
    // Takes the accelerators of the commands (replacing earlier ones).
    void LoadAccel(std::span<const Accelerator> accelerators);
    // Forgets images, toolbars and accelerators.
    void Destroy();

    QIcon CommandIcon(int command) const;
    std::vector<Accelerator> AcceleratorsOf(int command) const;

    // Dresses (convert) or undresses a menu and its submenus; the menu is also dressed
    // again each time it is about to show.
    void ConvertMenu(QMenu* menu, bool convert);

    // Help texts of commands first..last come from `helpText(command - first)` while the
    // handler is set; it is forgotten when a menu closes.
    void SetShellHandler(std::function<QString(int)> helpText, int first, int last);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConvertAction(QAction* action, bool convert);
    void OnHovered(QAction* action);
    void SendStatus(const QString& text);

    QSize imageSize_;
    std::map<int, QIcon> images_;
    std::multimap<int, Accelerator> accelerators_;
    std::vector<Accelerator> table_;
    std::vector<QPointer<QMenu>> converted_;
    std::function<QString(int)> helpText_;
    int first_ = 0;
    int last_ = -1;
};

// The program's one menu manager.
CCoolMenuManager& theMenuManager();

}  // namespace brisquel::controls
