/*
 * Connects the project text parser to the burner's tree functions: ReadDataTreeItems reads the
 * entries and calls the sink, which makes each one a TreeAdd on a fixed device and burner.
 */
#include "jobmanager/jobs/TreeReadChildren.h"

#include "jobmanager/projects/DataTreeFormat.h"

#include <string>

namespace brisquel::jobmanager {
namespace {

class BurnerTreeSink : public DataTreeSink {
public:
    BurnerTreeSink(BurnerTreeFunctions& functions, std::int32_t device, std::int32_t burner)
        : functions_(functions), device_(device), burner_(burner) {}

    std::optional<Node> AddFolder(Node parent, std::string_view name) override {
        std::uintptr_t node = 0;
        // The null source path marks a folder, and its new node goes back to the parser as the
        // parent for entries below it. A string_view need not end in a null character, hence the
        // std::string copies.
        if (!functions_.TreeAdd(device_, burner_, nullptr, std::string(name).c_str(), parent, &node)) {
            return std::nullopt;
        }
        return node;
    }

    bool AddFile(Node parent, std::string_view name, std::string_view path) override {
        // No node is asked for, as nothing is added below a file.
        return functions_.TreeAdd(device_, burner_, std::string(path).c_str(), std::string(name).c_str(),
                                  parent, nullptr);
    }

private:
    BurnerTreeFunctions& functions_;
    std::int32_t device_;
    std::int32_t burner_;
};

}  // namespace

bool TreeReadChildren(BurnerTreeFunctions& functions, std::int32_t device, std::int32_t burner,
                      LineReader& reader, std::uintptr_t parent) {
    BurnerTreeSink sink(functions, device, burner);
    return ReadDataTreeItems(reader, &sink, parent);
}

}  // namespace brisquel::jobmanager
