/*
 * Runs each project editor as a modal dialog that lives for one call: it is filled before exec,
 * and its result is read only after OK. The path returned is the editor's own, as it can differ
 * from the one passed in.
 */
#include "jobmanager/app/ProjectEditors.h"

#include "jobmanager/dialogs/CDVDVideoDlg.h"
#include "jobmanager/editors/CAudioBurnProject.h"
#include "jobmanager/editors/CBurnProject.h"
#include "jobmanager/editors/CMixedProject.h"

namespace brisquel::jobmanager {

std::optional<std::uint64_t> CapacityForMedia(int media) {
    switch (media) {
        case 0:
            return editors::CBurnProject::kCapacityCd;
        case 1:
            return editors::CBurnProject::kCapacityDvd;
        case 2:
            return editors::CBurnProject::kCapacityDvdDl;
        case 3:
            return editors::CBurnProject::kCapacityBd;
        case 4:
            return editors::CBurnProject::kCapacityBdDl;
        // An index outside 0 to 4 gives nothing, which EditData takes as no capacity to set.
        default:
            return std::nullopt;
    }
}

// The prompter and the binding are not owned and have to outlive this object; the folder and the
// registrar are held by value.
DialogProjectEditors::DialogProjectEditors(ui::Prompter& prompter, std::filesystem::path dataFolder,
                                           Registrar registrar, CRondelineDLL* binding)
    : prompter_(prompter),
      dataFolder_(std::move(dataFolder)),
      registrar_(std::move(registrar)),
      binding_(binding) {}

std::optional<std::string> DialogProjectEditors::EditData(QWidget* parent, const std::string& projectPath,
                                                          std::optional<std::uint64_t> capacity) {
    editors::CBurnProject editor(prompter_, dataFolder_, registrar_, parent);
    editor.SetProjectPath(projectPath);
    // CapacityForMedia(1) brings kCapacityDvd here; CapacityForMedia(9) brings nothing, and the
    // editor keeps the capacity it starts with.
    if (capacity) editor.SetCapacity(*capacity);
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return editor.ProjectPath();
}

std::optional<std::string> DialogProjectEditors::EditAudio(const std::string& projectPath) {
    editors::CAudioBurnProject editor(prompter_, dataFolder_, registrar_);
    editor.SetDevice(binding_);
    editor.SetProjectPath(projectPath);
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return editor.ProjectPath();
}

std::optional<std::string> DialogProjectEditors::EditMixed(const std::string& projectPath) {
    editors::CMixedProject editor(prompter_, dataFolder_, registrar_);
    editor.SetDevice(binding_);
    editor.SetProjectPath(projectPath);
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return editor.ProjectPath();
}

std::optional<DvdVideoTexts> DialogProjectEditors::EditDvdVideo(QWidget* parent, const DvdVideoTexts& texts) {
    dialogs::CDVDVideoDlg dialog(parent);
    // The dialog works on copies, so Cancel leaves the caller's texts as they were.
    dialog.volumeLabel = texts.volumeLabel;
    dialog.publisher = texts.publisher;
    dialog.application = texts.application;
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The values are matched to the fields by position, and all three are strings: reordering
    // DvdVideoTexts would swap the texts without a compile error.
    return DvdVideoTexts{dialog.volumeLabel, dialog.publisher, dialog.application};
}

}  // namespace brisquel::jobmanager
