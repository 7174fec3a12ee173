/*
 * Supplies what the project list tests share: files of a given size on disk, and a project pane
 * whose tree, list and space bar are connected as in an editor. A change made through the tree or
 * the list reaches the other through these links, and either one's change signal raises the same
 * counter. The helpers read items back as plain strings for comparison.
 */
#pragma once

#include <QStandardItem>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jobmanager/editors/CFileListCtrl.h"
#include "jobmanager/editors/CFileTreeCtrl.h"
#include "jobmanager/editors/CSpaceUsedCtrl.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::editors::test {

namespace fs = std::filesystem;

// Makes missing parent folders and replaces an existing file. The stream is a temporary, so the
// file is closed and complete on return.
inline void MakeFile(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// The project pane as the editors set it up: tree, list and space bar told of each other,
// messages answered by a scripted prompter, the changes counted.
class ProjectPane {
public:
    ProjectPane() {
        brisquel::test::EnsureQtApp();
        tree.SetPrompter(&prompter);
        tree.SetSpaceCtrl(&bar);
        list.SetTree(&tree);
        tree.SetList(&list);
        // The list has no layout here, so it gets its size by hand.
        list.resize(400, 300);
        QObject::connect(&tree, &CFileTreeCtrl::ProjectChanged, [this] { ++changes; });
        QObject::connect(&list, &CFileListCtrl::ProjectChanged, [this] { ++changes; });
    }

    // The texts of an item's children in order.
    static std::vector<std::string> Children(QStandardItem* item) {
        // A null item gives an empty result, so a failed lookup can be passed on.
        std::vector<std::string> texts;
        for (int row = 0; item && row < item->rowCount(); ++row)
            texts.push_back(item->child(row)->text().toStdString());
        return texts;
    }
    // Looks at direct children only and returns the first match, or null if there is none or the
    // item is null.
    static QStandardItem* Child(QStandardItem* item, const std::string& text) {
        for (int row = 0; item && row < item->rowCount(); ++row)
            if (item->child(row)->text().toStdString() == text) return item->child(row);
        return nullptr;
    }
    std::vector<std::string> ListTexts() const {
        std::vector<std::string> texts;
        for (int row = 0; row < list.RowCount(); ++row) texts.push_back(list.GetItemText(row, 0));
        return texts;
    }

    brisquel::test::TempRoot temp;
    // The prompter and the bar stand before the tree, which is given their addresses, so they are
    // destroyed after it.
    ui::ScriptedPrompter prompter;
    CSpaceUsedCtrl bar;
    CFileTreeCtrl tree;
    CFileListCtrl list;
    int changes = 0;
};

}  // namespace brisquel::editors::test
