#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <string>

class QFileSystemModel;
class QLabel;
class QTreeView;

namespace brisquel::dialogs {

// The folder picker: a tree of the file system's folders under the title, the selected
// folder's path shown as status text while the user browses. Browse runs it modally and
// returns true when a folder was chosen; GetFolderPath gives that folder. GUI thread only.
class CFolderBrowser {
public:
    explicit CFolderBrowser(QWidget* owner = nullptr, std::string title = {});
    ~CFolderBrowser();
    CFolderBrowser(const CFolderBrowser&) = delete;
    CFolderBrowser& operator=(const CFolderBrowser&) = delete;

    // `initialFolder` empty: no selection at the start. `root` empty: the file system's root.
    bool Browse(const std::string& initialFolder = {}, const std::string& root = {});
    const std::string& GetFolderPath() const { return folderPath_; }
    const std::string& GetDisplayName() const { return displayName_; }

    // The running browse dialog (null when none): its tree and status line, for tests.
    QDialog* Dialog() const { return dialog_; }
    QTreeView* Tree() const { return tree_; }
    QString StatusText() const;

private:
    void OnSelectionChanged();

    QPointer<QWidget> owner_;
    std::string title_;
    std::string displayName_;
    std::string folderPath_;
    QPointer<QDialog> dialog_;
    QTreeView* tree_ = nullptr;
    QFileSystemModel* model_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace brisquel::dialogs
