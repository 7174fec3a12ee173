/*
 * Runs a modal folder tree built afresh for each call and keeps the choice in two strings that
 * outlive it. Each change of the tree's current item goes through OnSelectionChanged, which
 * updates the strings and the status line together. The widgets belong to a dialog local to
 * Browse, so the pointers to them are valid only while it runs.
 */
#include "jobmanager/dialogs/CFolderBrowser.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace brisquel::dialogs {

CFolderBrowser::CFolderBrowser(QWidget* owner, std::string title) : owner_(owner), title_(std::move(title)) {}

CFolderBrowser::~CFolderBrowser() = default;

QString CFolderBrowser::StatusText() const {
    return status_ != nullptr ? status_->text() : QString();
}

bool CFolderBrowser::Browse(const std::string& initialFolder, const std::string& root) {
    QDialog dialog(owner_);
    dialog.setWindowTitle("Browse for Folder");
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(QString::fromStdString(title_), &dialog);
    layout->addWidget(title);
    status_ = new QLabel(&dialog);
    status_->setObjectName("status");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);
    model_ = new QFileSystemModel(&dialog);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    const QString rootPath = root.empty() ? QDir::rootPath() : QString::fromStdString(root);
    model_->setRootPath(rootPath);
    tree_ = new QTreeView(&dialog);
    tree_->setModel(model_);
    // The root index makes the tree list what lies inside the root folder; the root itself gets no
    // row.
    tree_->setRootIndex(model_->index(rootPath));
    // Column 0 holds the name; the model's further columns are hidden.
    for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
    tree_->header()->hide();
    tree_->setMinimumSize(320, 360);
    layout->addWidget(tree_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The selection model exists only once setModel has run. Connecting before the initial folder
    // is selected lets that selection pass through OnSelectionChanged too, so pressing OK straight
    // away returns the initial folder.
    QObject::connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, &dialog,
                     [this] { OnSelectionChanged(); });
    if (!initialFolder.empty()) {
        const QModelIndex start = model_->index(QString::fromStdString(initialFolder));
        // A folder the model cannot find gives an invalid index, and the tree then starts without
        // a selection from here.
        if (start.isValid()) {
            tree_->setCurrentIndex(start);
            tree_->scrollTo(start);
        }
    }
    dialog_ = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The dialog and its child widgets are destroyed when this function returns, so the pointers
    // are cleared first; StatusText then gives an empty string instead of reading a dead label.
    dialog_ = nullptr;
    tree_ = nullptr;
    model_ = nullptr;
    status_ = nullptr;
    // Nothing selected is no choice, as a cancel.
    return accepted && (!folderPath_.empty() || !displayName_.empty());
}

void CFolderBrowser::OnSelectionChanged() {
    const QModelIndex current = tree_->currentIndex();
    // An invalid index empties both strings, which Browse treats as no choice.
    folderPath_ = current.isValid() ? model_->filePath(current).toStdString() : std::string();
    displayName_ = current.isValid() ? model_->fileName(current).toStdString() : std::string();
    status_->setText(QString::fromStdString(folderPath_.empty() ? displayName_ : folderPath_));
}

}  // namespace brisquel::dialogs
