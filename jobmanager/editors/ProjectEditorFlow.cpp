#include "jobmanager/editors/ProjectEditorFlow.h"

#include <cerrno>
#include <cstring>

#include "jobmanager/editors/TemporaryProject.h"

namespace brisquel::editors {
namespace {

constexpr const char* kCancelQuestion = "Project has been modified!\r\nAre you sure you want to cancel?";
constexpr const char* kSpecifyQuestion = "Project has been modified!\r\nSpecify filename?";

}  // namespace

bool MayDropChanges(ui::Prompter& prompter, bool modified) {
    return !modified || prompter.YesNo(kCancelQuestion, "");
}

void ReportProjectSaveFailure(ui::Prompter& prompter, const std::string& path, const std::string& error) {
    prompter.Ok("The project could not be saved.\r\n\r\n" + path + "\r\n" + error, "", ui::PromptIcon::Error);
}

bool FinishProject(ui::Prompter& prompter, bool modified, const ProjectFinish& finish,
                   std::string* projectPath) {
    if (!modified) return true;
    if (prompter.YesNo(kSpecifyQuestion, "")) return finish.saveAs();
    const std::string temporary = MakeTemporaryProject(finish.dataFolder, finish.extension);
    if (temporary.empty()) {
        ReportProjectSaveFailure(prompter, (finish.dataFolder / "temp").string(), std::strerror(errno));
        return false;
    }
    // Registered at once: the file exists now, whether or not the save below completes.
    if (finish.registrar) finish.registrar(temporary);
    if (!finish.saveTo(temporary)) return false;
    *projectPath = temporary;
    return true;
}

}  // namespace brisquel::editors
