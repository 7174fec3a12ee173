/*
 * Guards the points where a project editor could lose work. A modified project needs the user's
 * consent before it is dropped, and finishing it ends in a save the user names or in a fresh
 * temporary file. Failures reach the user as prompts, and the boolean results tell the editor
 * whether it may go on.
 */
#include "jobmanager/editors/ProjectEditorFlow.h"

#include <cerrno>
#include <cstring>

#include "jobmanager/editors/TemporaryProject.h"
#include "jobmanager/projects/ProjectSources.h"

namespace brisquel::editors {
namespace {

constexpr const char* kCancelQuestion = "Project has been modified!\r\nAre you sure you want to cancel?";
constexpr const char* kSpecifyQuestion = "Project has been modified!\r\nSpecify filename?";
constexpr std::size_t kMissingShown = 10;

}  // namespace

bool MayDropChanges(ui::Prompter& prompter, bool modified) {
    return !modified || prompter.YesNo(kCancelQuestion, "");
}

void ReportProjectSaveFailure(ui::Prompter& prompter, const std::string& path, const std::string& error) {
    prompter.Ok("The project could not be saved.\r\n\r\n" + path + "\r\n" + error, "", ui::PromptIcon::Error);
}

void ReportMissingDataFiles(ui::Prompter& prompter, const jobmanager::DataTree& tree) {
    // Asking for one more than is shown reveals whether the list was cut: 11 results print ten
    // names and "...", exactly 10 print no dots.
    const std::vector<std::string> missing = jobmanager::MissingDataFiles(tree, kMissingShown + 1);
    if (missing.empty()) return;
    std::string text = "These files of the project no longer exist:\r\n";
    for (std::size_t i = 0; i < missing.size() && i < kMissingShown; ++i) text += "\r\n" + missing[i];
    if (missing.size() > kMissingShown) text += "\r\n...";
    text += "\r\n\r\nRemove or replace them before burning.";
    prompter.Ok(text, "", ui::PromptIcon::Warning);
}

bool FinishProject(ui::Prompter& prompter, bool modified, const ProjectFinish& finish,
                   std::string* projectPath) {
    if (!modified) return true;
    // Yes hands the outcome to saveAs, so a false from it keeps the editor open; No takes the
    // temporary route below.
    if (prompter.YesNo(kSpecifyQuestion, "")) return finish.saveAs();
    const std::string temporary = MakeTemporaryProject(finish.dataFolder, finish.extension);
    if (temporary.empty()) {
        ReportProjectSaveFailure(prompter, (finish.dataFolder / "temp").string(), std::strerror(errno));
        return false;
    }
    // Registered at once: the file exists now, whether or not the save below completes.
    if (finish.registrar) finish.registrar(temporary);
    // The caller's path changes only after a successful save.
    if (!finish.saveTo(temporary)) return false;
    *projectPath = temporary;
    return true;
}

}  // namespace brisquel::editors
