#pragma once

#include <QString>
#include <array>

#include "driver/plugins/common/AlignmentModels.h"
#include "driver/plugins/ui/MaintenanceAccess.h"
#include "driver/plugins/ui/PopupDialog.h"

class QGroupBox;
class QLineEdit;
class QScrollBar;

namespace brisquel::driver::ui {

inline constexpr int kAlignmentDialog = 200;  // "Printer Alignment"

// The alignment dialog, a view over AlignmentFormModel: sections A to F (group 1035..1040,
// "Example:" text, edit box 1009, 1017, 1019, 1021, 1023, 1025 of two characters, scroll bar
// and example picture), as many shown as the cartridge class has values. Every edit and
// every scroll re-checks the box and writes the checked value back when it differs.
// OK (1) stores and sends the values and ends with 1; Cancel (2), or closing the window,
// clears AlignNeed and UseDefaultValues and ends with 2. The caption is exactly the printer name.
class AlignmentDialog : public PopupDialog {
    Q_OBJECT
public:
    static constexpr std::array<int, AlignmentFormModel::kSections> kGroupIds = {1035, 1036, 1037,
                                                                                 1038, 1039, 1040};
    static constexpr std::array<int, AlignmentFormModel::kSections> kExampleTextIds = {1014, 1016, 1028,
                                                                                       1030, 1032, 1034};
    static constexpr std::array<int, AlignmentFormModel::kSections> kScrollIds = {1012, 1018, 1020,
                                                                                  1022, 1024, 1026};
    static constexpr std::array<int, AlignmentFormModel::kSections> kPictureIds = {1041, 1042, 1044,
                                                                                   1046, 1048, 1050};

    explicit AlignmentDialog(MaintenanceAccess access, QWidget* owner = nullptr);

    const AlignmentFormModel& model() const { return model_; }
    QLineEdit* edit(std::size_t section) const { return sections_[section].edit; }
    QScrollBar* scrollBar(std::size_t section) const { return sections_[section].scroll; }
    QGroupBox* group(std::size_t section) const { return sections_[section].group; }
    // Sections shown.
    std::size_t visibleSections() const;

    void done(int result) override;

protected:
    void Opening() override;

private:
    struct Section {
        QGroupBox* group = nullptr;
        QLineEdit* edit = nullptr;
        QScrollBar* scroll = nullptr;
    };
    QGroupBox* MakeSection(std::size_t section);
    void Edited(std::size_t section);
    void Scrolled(std::size_t section, bool up);
    void Show(std::size_t section, std::uint32_t value);
    bool SendValues(std::span<const std::uint32_t> values) const;

    MaintenanceAccess access_;
    PrinterSettings settings_;
    AlignmentFormModel model_;
    std::array<Section, AlignmentFormModel::kSections> sections_;
};

}  // namespace brisquel::driver::ui
