#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "jobmanager/projects/DataTree.h"
#include "platform/ui/Prompter.h"

// What every project editor does alike around its own load and save: asking before changes
// are dropped, Finish, and telling that a save failed.
namespace brisquel::editors {

// True when nothing is lost by going on (Open, Escape, the close box): the project is
// unchanged or the user agrees to drop the changes.
bool MayDropChanges(ui::Prompter& prompter, bool modified);

// "The project could not be saved." with the path and the reason.
void ReportProjectSaveFailure(ui::Prompter& prompter, const std::string& path, const std::string& error);

// After a project's data part was opened: when it names files that are no longer there, the
// user is told which (the first few) before burning wastes a disc on them.
void ReportMissingDataFiles(ui::Prompter& prompter, const jobmanager::DataTree& tree);

struct ProjectFinish {
    std::filesystem::path dataFolder;
    std::string_view extension;
    // Told of the temporary project as soon as it exists (removed at the program's exit).
    std::function<void(const std::filesystem::path&)> registrar;
    std::function<bool()> saveAs;                    // the user names the project and it is written
    std::function<bool(const std::string&)> saveTo;  // the project written to that path
};

// Finish: an unchanged project ends at once; a changed one is either named by the user or
// written to a new temporary project in the data folder, which becomes `projectPath`. True
// when the editor may close with OK.
bool FinishProject(ui::Prompter& prompter, bool modified, const ProjectFinish& finish,
                   std::string* projectPath);

}  // namespace brisquel::editors
