/*
 * Converts between a data tree and its line-based section in a project file. Reading pulls lines
 * from a LineReader and passes entries to a sink, for which DataTreeBuilder stands in when the
 * target is a DataTree; writing walks the tree depth first. Both directions track open folders on
 * an explicit stack, and the writers collect output in a local string so that a failure leaves the
 * caller's text untouched.
 */
#include "jobmanager/projects/DataTreeFormat.h"

#include "jobmanager/fileio/FileText.h"

#include <utility>
#include <vector>

namespace brisquel::jobmanager {
namespace {

// Adapts a DataTree to the sink interface, with item ids serving as nodes. It holds only a
// reference, so the tree must outlive it. A refusal by the tree, such as a text with a line break,
// is passed on and ends the reading.
class DataTreeBuilder : public DataTreeSink {
public:
    explicit DataTreeBuilder(DataTree& tree) : tree_(tree) {}

    std::optional<Node> AddFolder(Node parent, std::string_view name) override {
        auto id = tree_.AddFolder(parent, name);
        if (!id) return std::nullopt;
        return Node{*id};
    }
    bool AddFile(Node parent, std::string_view name, std::string_view path) override {
        return tree_.AddFile(parent, name, path).has_value();
    }

private:
    DataTree& tree_;
};

void AppendLine(std::string* out, std::string_view text) {
    out->append(text);
    out->push_back('\n');
}

}  // namespace

bool ReadDataTreeItems(LineReader& reader, DataTreeSink* sink, DataTreeSink::Node parent) {
    // One node per open level: the parent, then every folder not yet closed.
    std::vector<DataTreeSink::Node> levels{parent};
    for (;;) {
        auto keyword = reader.ReadLine();
        if (!keyword) return false;
        if (*keyword == "FOLDER") {
            auto name = reader.ReadLine();
            if (!name) return false;
            // Without a sink this placeholder is still pushed, so that nesting is counted the same
            // way when lines are only checked.
            DataTreeSink::Node node = 0;
            if (sink) {
                auto added = sink->AddFolder(levels.back(), *name);
                if (!added) return false;
                node = *added;
            }
            levels.push_back(node);
        } else if (*keyword == "FILE") {
            auto name = reader.ReadLine();
            if (!name) return false;
            auto path = reader.ReadLine();
            if (!path) return false;
            if (sink && !sink->AddFile(levels.back(), *name, *path)) return false;
        } else if (*keyword == "ENDFOLDER" || *keyword == "END") {
            // Each closing keyword ends one level: after one FOLDER, the first closes that folder
            // and the second empties the stack and finishes.
            levels.pop_back();
            if (levels.empty()) return true;
        } else {
            return false;
        }
    }
}

bool ReadDataTree(LineReader& reader, DataTree* tree) {
    if (tree) tree->Clear();
    auto keyword = reader.ReadLine();
    if (!keyword || *keyword != "ROOT") return false;
    auto rootText = reader.ReadLine();
    if (!rootText) return false;
    if (!tree) return ReadDataTreeItems(reader, nullptr, 0);
    // If this text is refused, the name set by Clear stays and the entries are still read.
    tree->SetRootText(*rootText);
    DataTreeBuilder builder(*tree);
    return ReadDataTreeItems(reader, &builder, DataTree::kRoot);
}

bool WriteDataTreeItems(const DataTree& tree, DataTree::ItemId parent, std::string* out) {
    std::string text;
    // Each open folder with the position of its next child to write.
    std::vector<std::pair<DataTree::ItemId, std::size_t>> open{{parent, 0}};
    while (!open.empty()) {
        auto& [folder, next] = open.back();
        const auto& children = tree.item(folder).children;
        if (next == children.size()) {
            // The starting parent gets no closing line here; the caller ends that level, as
            // WriteDataTree does with END.
            if (open.size() > 1) AppendLine(&text, "ENDFOLDER");
            open.pop_back();
            continue;
        }
        // The position is advanced before a folder is pushed below, since emplace_back may move
        // the stack and invalidate `folder` and `next`.
        DataTree::ItemId id = children[next++];
        const DataTree::Item& item = tree.item(id);
        if (HasLineBreak(item.text) || HasLineBreak(item.path)) return false;
        if (item.isFile) {
            AppendLine(&text, "FILE");
            AppendLine(&text, item.text);
            AppendLine(&text, item.path);
        } else {
            AppendLine(&text, "FOLDER");
            AppendLine(&text, item.text);
            open.emplace_back(id, 0);
        }
    }
    out->append(text);
    return true;
}

bool WriteDataTree(const DataTree& tree, std::string* out) {
    if (HasLineBreak(tree.RootText())) return false;
    std::string text = "ROOT\n";
    AppendLine(&text, tree.RootText());
    if (!WriteDataTreeItems(tree, DataTree::kRoot, &text)) return false;
    text += "END\n";
    out->append(text);
    return true;
}

}  // namespace brisquel::jobmanager
