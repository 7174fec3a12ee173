/*
 * Builds a device tree from a description text and resets its nodes by running their commands.
 * Load reads the file and passes its text to FromText, which fills the tree or sets its error.
 * Both return a tree even on failure, so a caller has to look at Error() rather than test for
 * null.
 */
#include "platform/devices/DescribedDeviceTree.h"

#include "common/ReadFileBytes.h"
#include "platform/devices/DeviceDescription.h"
#include "platform/process/ChildProcess.h"

#include <string>
#include <utility>

namespace brisquel::devices {

std::unique_ptr<DescribedDeviceTree> DescribedDeviceTree::Load(const std::filesystem::path& file) {
    std::string text;
    std::string reason;
    if (!ReadFileBytes(file, &text, &reason, kMaxDescriptionBytes)) {
        // The constructor is private, which puts it out of make_unique's reach.
        std::unique_ptr<DescribedDeviceTree> tree(new DescribedDeviceTree);
        tree->SetError(file.string() + ": " + reason);
        return tree;
    }
    auto tree = FromText(text);
    // FromText does not know the file, so its name is put in front of the reason here.
    if (!tree->Error().empty()) tree->SetError(file.string() + ": " + tree->Error());
    return tree;
}

std::unique_ptr<DescribedDeviceTree> DescribedDeviceTree::FromText(std::string_view text) {
    std::unique_ptr<DescribedDeviceTree> tree(new DescribedDeviceTree);
    std::string reason;
    std::vector<std::string> warnings;
    std::optional<std::vector<DeviceNode>> nodes = ParseDeviceDescription(text, &reason, &warnings);
    // Warnings are kept even when the parse fails.
    for (auto& warning : warnings) tree->AddWarning(std::move(warning));
    if (!nodes)
        tree->SetError(std::move(reason));
    else
        tree->Assign(std::move(*nodes));
    return tree;
}

bool DescribedDeviceTree::Reset(std::string_view id, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error != nullptr) *error = std::move(reason);
        return false;
    };
    const DeviceNode* node = Find(id);
    if (node == nullptr) return fail("no device \"" + std::string(id) + "\"");
    if (node->resetCommand.empty()) return true;

    process::StartInfo start;
    // The first word is the program and the rest its arguments; the check for an empty command
    // above makes front() valid.
    start.program = node->resetCommand.front();
    start.arguments.assign(node->resetCommand.begin() + 1, node->resetCommand.end());
    process::ChildProcess::Limits limits;
    limits.timeLimit = kResetTimeLimit;
    std::string lastLine;
    // Each line replaces the one before, so a failure message can quote the command's last output.
    process::Result result = process::Run(
        start, [&](std::string_view line) { lastLine = line; }, limits);
    if (result.Succeeded()) return true;
    std::string reason = "the reset command of \"" + node->id + "\" ";
    switch (result.outcome) {
        case process::Outcome::StartFailed:
            reason += "did not start: " + result.error;
            break;
        case process::Outcome::Exited:
            reason += "ended with status " + std::to_string(result.exitCode);
            break;
        case process::Outcome::TimedOut:
            reason += "took too long and was stopped";
            break;
        default:
            reason += "ended by signal " + std::to_string(result.signal);
            break;
    }
    // Cut to 200 bytes to keep the message short.
    if (!lastLine.empty()) reason += " (" + lastLine.substr(0, 200) + ")";
    return fail(std::move(reason));
}

}  // namespace brisquel::devices
