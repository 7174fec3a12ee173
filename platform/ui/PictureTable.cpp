#include "platform/ui/PictureTable.h"

#include <algorithm>

namespace brisquel::ui {
namespace {

constexpr PictureEntry kPictures[] = {
    // The printer's status and maintenance dialogs.
    {245, "banner-printer"},
    {250, "printer-printing-alignment-page"},
    {254, "printer-tray-jammed"},
    {256, "printer-tray-empty-load-disc"},
    {262, "printer-rear-tray-empty"},
    {265, "printer-cover-open"},
    {269, "printer-not-connected"},
    {258, "printer-automatic-alignment"},
    {259, "printer-automatic-alignment"},
    {270, "printer-automatic-alignment"},
    {271, "printer-automatic-alignment"},
    // Example patterns of the alignment dialog's sections.
    {202, "alignment-black-bars"},
    {251, "alignment-colour-bars"},
    {204, "alignment-photo-bars"},
    {205, "alignment-black-to-colour-bars"},
    {206, "alignment-colour-to-black-bars"},
    {207, "alignment-magenta-bars"},
    {208, "alignment-two-way-bars"},
    // Ink cartridges by kind and level: eighths from empty (0) to full (8), then unknown.
    {213, "ink-black-level-0"},
    {214, "ink-black-level-1"},
    {215, "ink-black-level-2"},
    {216, "ink-black-level-3"},
    {217, "ink-black-level-4"},
    {218, "ink-black-level-5"},
    {219, "ink-black-level-6"},
    {220, "ink-black-level-7"},
    {221, "ink-black-level-8"},
    {222, "ink-black-level-unknown"},
    {223, "ink-colour-level-0"},
    {224, "ink-colour-level-1"},
    {225, "ink-colour-level-2"},
    {226, "ink-colour-level-3"},
    {227, "ink-colour-level-4"},
    {228, "ink-colour-level-5"},
    {229, "ink-colour-level-6"},
    {230, "ink-colour-level-7"},
    {231, "ink-colour-level-8"},
    {232, "ink-colour-level-unknown"},
    {233, "ink-photo-level-0"},
    {234, "ink-photo-level-1"},
    {235, "ink-photo-level-2"},
    {236, "ink-photo-level-3"},
    {237, "ink-photo-level-4"},
    {238, "ink-photo-level-5"},
    {239, "ink-photo-level-6"},
    {240, "ink-photo-level-7"},
    {241, "ink-photo-level-8"},
    // The job manager: the wizard's job types, the GO button and the About picture.
    {172, "job-print-only"},
    {173, "job-burn-and-print"},
    {174, "job-audio-disc"},
    {175, "job-disc-copy"},
    {176, "job-disc-to-image"},
    {177, "job-streaming-recording"},
    {178, "job-mixed-data-and-audio"},
    {179, "job-auto-insert-folder"},
    {183, "job-video-disc"},
    {184, "go"},
    {185, "stop"},
    {192, "about-disc-publisher"},
    // The label designer: its About picture and the cursors of the zoom and drawing tools.
    {346, "about-label-designer"},
    {149, "cursor-zoom-in"},
    {154, "cursor-pen"},
    {0, "cursor-zoom-out"},
    // The designer's tool buttons.
    {0, "tool-selection"},
    {0, "tool-text"},
    {0, "tool-freehand"},
    {0, "tool-clip-art"},
    {0, "tool-curve"},
    {0, "tool-closed-curve"},
    {0, "tool-rectangle"},
    {0, "tool-polygon"},
    {0, "tool-rounded-rectangle"},
    {0, "tool-ellipse"},
    {0, "tool-halo"},
    {0, "tool-arc"},
    {0, "tool-arrow"},
    {0, "tool-line"},
    {0, "tool-zoom-out"},
    {0, "tool-zoom-in"},
    {0, "tool-zoom-full-size"},
    {0, "tool-grid"},
    // The tabs of the designer's text panel.
    {0, "tab-text-format"},
    {0, "tab-font"},
    {0, "tab-text-effects"},
    // Standard actions and message boxes: the desktop's icon theme first, these when it has none.
    {0, "document-open"},
    {0, "document-save"},
    {0, "document-print"},
    {0, "edit-undo"},
    {0, "process-stop"},
    {0, "help-contents"},
    {0, "dialog-warning"},
    {0, "dialog-question"},
    {0, "dialog-information"},
    {0, "dialog-error"},
};

}  // namespace

std::span<const PictureEntry> PictureTable() {
    return kPictures;
}

std::optional<std::string_view> PictureName(int resource) {
    if (resource == 0) return std::nullopt;
    const auto found =
        std::find_if(std::begin(kPictures), std::end(kPictures),
                     [resource](const PictureEntry& entry) { return entry.resource == resource; });
    if (found == std::end(kPictures)) return std::nullopt;
    return found->name;
}

}  // namespace brisquel::ui
