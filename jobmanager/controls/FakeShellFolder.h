#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jobmanager/controls/ShellFolder.h"

namespace brisquel::controls {

// An in-memory namespace for tests and demonstrations: folders and files addressed by paths
// such as "/a/b" below the desktop "/". Items may carry attributes that Linux file systems
// do not produce (compressed, shared, ghosted, link), so the views' colour, cut and overlay
// rules can be shown. Names starting with "." are hidden. Changes take effect at once; a
// folder object of a removed path lists nothing. Counts how often each folder was listed.
class FakeShellNamespace : public std::enable_shared_from_this<FakeShellNamespace> {
public:
    struct Entry {
        bool folder = false;
        std::uint32_t attributes = 0;  // extra bits: kAttrCompressed, kAttrShare, kAttrGhosted, kAttrLink
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        std::string typeName;
    };

    static std::shared_ptr<FakeShellNamespace> Create();

    // Adds an item (and the folders above it); false for a path that is not absolute.
    bool AddFolder(std::string_view path, std::uint32_t attributes = 0);
    bool AddFile(std::string_view path, std::uint64_t size = 0, std::uint32_t attributes = 0);
    // Removes an item with everything below it.
    bool Remove(std::string_view path);
    const Entry* Find(std::string_view path) const;
    // Direct children of a folder path, in insertion order.
    std::vector<std::string> Children(std::string_view path) const;
    int Enumerations(std::string_view path) const;
    void CountEnumeration(std::string_view path) const { ++enumerations_[std::string(path)]; }

    std::shared_ptr<ShellFolder> Desktop();

private:
    FakeShellNamespace() = default;
    bool Add(std::string_view path, Entry entry);

    std::map<std::string, Entry, std::less<>> entries_;
    std::map<std::string, std::vector<std::string>, std::less<>> order_;
    mutable std::map<std::string, int, std::less<>> enumerations_;
};

class FakeShellFolder : public ShellFolder {
public:
    FakeShellFolder(std::shared_ptr<FakeShellNamespace> space, std::string path, Pidl absolute);

    std::optional<Pidl> ParseDisplayName(std::string_view name) const override;
    Pidl AbsolutePidl() const override { return absolute_; }
    std::string FolderPath() const override { return path_; }

protected:
    std::optional<std::vector<Pidl>> ListItems(std::uint32_t flags) const override;
    std::shared_ptr<ShellFolder> BindItem(PidlView item) const override;
    std::optional<std::uint32_t> ItemAttributes(PidlView item) const override;
    std::optional<std::string> ItemName(PidlView item, NameForm form) const override;
    std::optional<ShellItemDetails> ItemDetails(PidlView item) const override;

private:
    std::string ItemPath(PidlView item) const;

    std::shared_ptr<FakeShellNamespace> space_;
    std::string path_;
    Pidl absolute_;
};

}  // namespace brisquel::controls
