#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class CRondelineDLL;
class QWidget;

namespace brisquel::ui {
class Prompter;
}

namespace brisquel::jobmanager {

// The three texts of a DVD-video job.
struct DvdVideoTexts {
    std::string volumeLabel;
    std::string publisher;
    std::string application;
    bool operator==(const DvdVideoTexts&) const = default;
};

// The disc capacity in bytes the data editor counts against for a media index (0 CD, 1 DVD,
// 2 DVD double layer, 3 BD, 4 BD double layer); nothing for any other index.
std::optional<std::uint64_t> CapacityForMedia(int media);

// How the main dialog's "New/Edit..." opens the project editors. Each runs its editor
// modally and gives back the project path (or texts) when the editor ended with OK, nothing
// when it was cancelled. Tests hand the dialog one that records its calls. GUI thread only.
class ProjectEditors {
public:
    virtual ~ProjectEditors() = default;
    // "Data Job Details" over `parent`; `capacity` none: the editor's own.
    virtual std::optional<std::string> EditData(QWidget* parent, const std::string& projectPath,
                                                std::optional<std::uint64_t> capacity) = 0;
    // "Audio Job Details" and "Mixed Mode Job Details" (without a parent), with the binding.
    virtual std::optional<std::string> EditAudio(const std::string& projectPath) = 0;
    virtual std::optional<std::string> EditMixed(const std::string& projectPath) = 0;
    // "DVDVideo Info" over `parent`.
    virtual std::optional<DvdVideoTexts> EditDvdVideo(QWidget* parent, const DvdVideoTexts& texts) = 0;
};

// The program's editors: each gets the prompter, the application's data folder for projects
// saved under a temporary name and the application's registration of those names.
class DialogProjectEditors final : public ProjectEditors {
public:
    using Registrar = std::function<void(const std::filesystem::path&)>;
    DialogProjectEditors(ui::Prompter& prompter, std::filesystem::path dataFolder, Registrar registrar,
                         CRondelineDLL* binding);

    std::optional<std::string> EditData(QWidget* parent, const std::string& projectPath,
                                        std::optional<std::uint64_t> capacity) override;
    std::optional<std::string> EditAudio(const std::string& projectPath) override;
    std::optional<std::string> EditMixed(const std::string& projectPath) override;
    std::optional<DvdVideoTexts> EditDvdVideo(QWidget* parent, const DvdVideoTexts& texts) override;

private:
    ui::Prompter& prompter_;
    std::filesystem::path dataFolder_;
    Registrar registrar_;
    CRondelineDLL* binding_;
};

}  // namespace brisquel::jobmanager
