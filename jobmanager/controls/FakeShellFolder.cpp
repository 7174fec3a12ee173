/*
 * Serves a folder tree held in memory through the ShellFolder interface. The namespace keeps
 * entries by full path and, separately, the order of names in each folder; folder objects hold
 * only a shared pointer to it, their path and their absolute item list. Each query turns the item
 * into a path and looks it up again, so folder objects see later changes. Items are made by
 * ListItems and ParseDisplayName and resolved by ItemPath.
 */
#include "jobmanager/controls/FakeShellFolder.h"

#include <algorithm>

#include "jobmanager/controls/CShellPidl.h"

namespace brisquel::controls {
namespace {

// The root already ends in a slash, so none is added: "/" and "a" give "/a", "/a" and "b" give
// "/a/b".
std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path != "/") path.push_back('/');
    path.append(name);
    return path;
}

std::string ParentOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

// Only the last name counts: "/.a/b" is not hidden by itself.
bool Hidden(std::string_view path) {
    const auto slash = path.rfind('/');
    return path.size() > slash + 1 && path[slash + 1] == '.';
}

}  // namespace

std::shared_ptr<FakeShellNamespace> FakeShellNamespace::Create() {
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr because Desktop calls shared_from_this.
    std::shared_ptr<FakeShellNamespace> space(new FakeShellNamespace());
    space->entries_["/"] = Entry{true, 0, 0, 0, "System Folder"};
    return space;
}

bool FakeShellNamespace::Add(std::string_view path, Entry entry) {
    if (path.size() < 2 || path.front() != '/' || path.back() == '/' ||
        path.find("//") != std::string_view::npos)
        return false;
    // Missing parents are added through AddFolder, which comes back here one level higher. The
    // root entry made by Create ends the recursion.
    const std::string parent = ParentOf(path);
    if (!entries_.count(parent) && !AddFolder(parent)) return false;
    const std::string key(path);
    // Adding a path again replaces its entry but leaves its place among the siblings, and the name
    // is not listed twice.
    if (!entries_.count(key)) order_[parent].push_back(key.substr(key.rfind('/') + 1));
    entries_[key] = std::move(entry);
    return true;
}

bool FakeShellNamespace::AddFolder(std::string_view path, std::uint32_t attributes) {
    return Add(path, Entry{true, attributes, 0, 0, "File folder"});
}

bool FakeShellNamespace::AddFile(std::string_view path, std::uint64_t size, std::uint32_t attributes) {
    return Add(path, Entry{false, attributes, size, 0, "File"});
}

bool FakeShellNamespace::Remove(std::string_view path) {
    const std::string key(path);
    if (key == "/" || !entries_.count(key)) return false;
    // The slash after the key keeps siblings with a longer name: removing "/a" takes "/a/b" along
    // but not "/ab".
    for (auto it = entries_.begin(); it != entries_.end();)
        it = (it->first == key || it->first.rfind(key + "/", 0) == 0) ? entries_.erase(it) : std::next(it);
    auto& siblings = order_[ParentOf(key)];
    siblings.erase(std::remove(siblings.begin(), siblings.end(), key.substr(key.rfind('/') + 1)),
                   siblings.end());
    return true;
}

const FakeShellNamespace::Entry* FakeShellNamespace::Find(std::string_view path) const {
    const auto found = entries_.find(path);
    return found == entries_.end() ? nullptr : &found->second;
}

std::vector<std::string> FakeShellNamespace::Children(std::string_view path) const {
    const auto found = order_.find(path);
    return found == order_.end() ? std::vector<std::string>() : found->second;
}

int FakeShellNamespace::Enumerations(std::string_view path) const {
    const auto found = enumerations_.find(path);
    return found == enumerations_.end() ? 0 : found->second;
}

std::shared_ptr<ShellFolder> FakeShellNamespace::Desktop() {
    return std::make_shared<FakeShellFolder>(shared_from_this(), "/", Pidl{0, 0});
}

FakeShellFolder::FakeShellFolder(std::shared_ptr<FakeShellNamespace> space, std::string path, Pidl absolute)
    : space_(std::move(space)), path_(std::move(path)), absolute_(std::move(absolute)) {}

// Resolves an item to a path, or to an empty string when it names no direct child. The kind must
// match too, so an item made for a file no longer resolves once a folder has taken its path.
std::string FakeShellFolder::ItemPath(PidlView item) const {
    const std::string_view name = CShellPidl::ItemNameOf(item);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return {};
    const std::string path = Join(path_, name);
    const auto* entry = space_->Find(path);
    const auto kind = CShellPidl::ItemKindOf(item);
    if (!entry || !kind || (*kind == ItemKind::kFolder) != entry->folder) return {};
    return path;
}

std::optional<std::vector<Pidl>> FakeShellFolder::ListItems(std::uint32_t flags) const {
    const auto* self = space_->Find(path_);
    // A removed folder gives nullopt, whereas an existing folder without matches gives an empty
    // list.
    if (!self || !self->folder) return std::nullopt;
    // Counts every listing of an existing folder, whatever the flags let through afterwards.
    space_->CountEnumeration(path_);
    std::vector<Pidl> items;
    for (const std::string& name : space_->Children(path_)) {
        const std::string path = Join(path_, name);
        const auto* entry = space_->Find(path);
        if (!entry || (Hidden(path) && !(flags & kEnumIncludeHidden))) continue;
        if (entry->folder ? !(flags & kEnumFolders) : !(flags & kEnumNonFolders)) continue;
        items.push_back(CShellPidl::MakeItemID(entry->folder ? ItemKind::kFolder : ItemKind::kFile, name));
    }
    return items;
}

std::shared_ptr<ShellFolder> FakeShellFolder::BindItem(PidlView item) const {
    const std::string path = ItemPath(item);
    const auto* entry = path.empty() ? nullptr : space_->Find(path);
    if (!entry || !entry->folder) return nullptr;
    // The child's absolute list is this folder's list with the item appended, so it grows by one
    // item per level.
    return std::make_shared<FakeShellFolder>(
        space_, path, CShellPidl::ConcatPidls(absolute_, CShellPidl::CopyItemID(item, 0)));
}

std::optional<std::uint32_t> FakeShellFolder::ItemAttributes(PidlView item) const {
    if (CShellPidl::GetItemCount(item) == 0) return kAttrFolder | kAttrHasSubfolder;
    const std::string path = ItemPath(item);
    const auto* entry = path.empty() ? nullptr : space_->Find(path);
    if (!entry) return std::nullopt;
    std::uint32_t attributes = entry->attributes | kAttrFileSystem | kAttrCopyMoveLink | kAttrCanRename;
    if (Hidden(path)) attributes |= kAttrHidden;
    if (entry->folder) {
        attributes |= kAttrFolder | kAttrDropTarget;
        for (const std::string& name : space_->Children(path)) {
            const std::string child = Join(path, name);
            const auto* childEntry = space_->Find(child);
            // Worked out from the present children on each call. Hidden subfolders do not count.
            if (childEntry && childEntry->folder && !Hidden(child)) attributes |= kAttrHasSubfolder;
        }
    }
    return attributes;
}

std::optional<std::string> FakeShellFolder::ItemName(PidlView item, NameForm form) const {
    if (CShellPidl::GetItemCount(item) == 0)
        return form == NameForm::kForParsing ? path_ : std::string("Desktop");
    const std::string path = ItemPath(item);
    if (path.empty()) return std::nullopt;
    if (form == NameForm::kForParsing) return path;
    return std::string(CShellPidl::ItemNameOf(item));
}

std::optional<ShellItemDetails> FakeShellFolder::ItemDetails(PidlView item) const {
    // An item list without items stands for this folder itself.
    const std::string path = CShellPidl::GetItemCount(item) == 0 ? path_ : ItemPath(item);
    const auto* entry = path.empty() ? nullptr : space_->Find(path);
    if (!entry) return std::nullopt;
    ShellItemDetails details;
    details.folder = entry->folder;
    if (!entry->folder) details.size = entry->size;
    details.modified = entry->modified;
    details.typeName = entry->typeName;
    details.iconKey = entry->folder ? "folder" : "";
    return details;
}

std::optional<Pidl> FakeShellFolder::ParseDisplayName(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    std::string path = name.front() == '/' ? std::string(name) : Join(path_, name);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Ends in a slash so that the prefix test works on whole names: for the folder "/a", "/ab"
    // does not match "/a/".
    const std::string top = path_ == "/" ? "/" : path_ + "/";
    if (path != path_ && path.rfind(top, 0) != 0) return std::nullopt;
    if (!space_->Find(path)) return std::nullopt;
    Pidl pidl{0, 0};
    std::string at = path_;
    // In the folder "/a", the name "b/c" becomes "/a/b/c", and cutting the three characters of
    // "/a/" leaves "b/c", which yields two items. The folder's own path leaves nothing and yields
    // the empty list.
    std::string rest = path == path_ ? std::string() : path.substr(top.size());
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string part = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        at = Join(at, part);
        const auto* entry = space_->Find(at);
        if (!entry || part.empty()) return std::nullopt;
        pidl = CShellPidl::ConcatPidls(
            pidl, CShellPidl::MakeItemID(entry->folder ? ItemKind::kFolder : ItemKind::kFile, part));
    }
    return pidl;
}

}  // namespace brisquel::controls
