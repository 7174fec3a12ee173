#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "jobmanager/run/FileChecks.h"
#include "platform/settings/Key.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace brisquel::ui {
class Prompter;
}

namespace brisquel::jobmanager {
struct JobRecord;
}

namespace brisquel::dialogs {

// The values of the "Burn Options" dialog, one per job field it edits. A default-made value
// set is the dialog's constructor state: every switch 0, no mode and no failure choice.
struct BurnOptionValues {
    std::int32_t amplifyWeakSectors = 0;
    std::int32_t finalizeDisc = 0;
    std::int32_t verifyAfterBurn = 0;
    std::int32_t joliet = 0;
    std::int32_t rawSubManualLeadin = 0;
    std::int32_t iso9660Level2 = 0;
    std::int32_t subChannelRepair = 0;
    std::int32_t testWrite = 0;
    std::int32_t modeIndex = -1;  // 0 "CDROM/CDDA", 1 "CDROM-XA"
    std::string failedBurnPrn;
    std::string failedOtherPrn;
    std::int32_t failedBurn = -1;  // FailureLabelValue, -1 none
    std::int32_t failedOther = -1;
    std::int32_t verifyOnly = 0;
    std::int32_t checkDiscCapacity = 0;

    bool operator==(const BurnOptionValues&) const = default;

    // What Restore Defaults sets.
    static BurnOptionValues Defaults();
    // The job's options; the mode index is 1 exactly when CdromXa is not 0.
    static BurnOptionValues FromJob(const jobmanager::JobRecord& job);
    // Into the job; CdromXa becomes 1 exactly when the mode index is 1.
    void ToJob(jobmanager::JobRecord* job) const;
};

// "Burn Options" (dialog 143): a job's burn switches and what a failed disc gets printed.
// The opener sets `values`, runs the dialog and takes `values` back when it ends with OK.
// The failure choices and their printer files are written to the profile's "Settings" at
// once (new jobs start from them), whatever way the dialog ends. Test Write and Only Verify
// exclude each other and the verify, finalize and capacity switches; disabling a check box
// never changes its value. Children are named by their control ids. GUI thread only.
class CBurnOptions : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kMode = 1049,
        kRestoreDefaults = 1121,
        kTestWrite = 1040,
        kOnlyVerify = 1120,
        kVerifyAfter = 1096,
        kFinalize = 1043,
        kCheckCapacity = 1158,
        kIsoLevel2 = 1041,
        kJoliet = 1042,
        kSubChannelRepair = 1044,
        kRawSubLeadin = 1045,
        kAmplifyWeak = 1046,
        kFailedBurnFile = 1110,
        kFailedBurnBrowse = 1112,
        kFailedOtherFile = 1117,
        kFailedOtherBrowse = 1119,
    };
    // The radios of the two failure groups, by choice 0..3.
    static constexpr std::array<int, 4> kFailedBurnRadios{1103, 1104, 1106, 1108};
    static constexpr std::array<int, 4> kFailedOtherRadios{1122, 1123, 1124, 1125};
    // What Browse offers: the files the label check accepts.
    static constexpr const char* kLabelFilter = jobmanager::kLabelFileFilter;

    // `settings`: the profile's "Settings" key. Browse asks `prompter` and starts in
    // `dataFolder` when the group's printer file has no folder.
    CBurnOptions(settings::Key settings, ui::Prompter& prompter, std::filesystem::path dataFolder,
                 QWidget* parent = nullptr);
    ~CBurnOptions() override;

    BurnOptionValues values;

    void OnRestoreDefaults();
    void OnTestWrite();
    void OnOnlyVerify();
    // A click on choice 0..3 of a group.
    void OnFailedBurnChoice(int choice);
    void OnFailedOtherChoice(int choice);
    void OnBrowseFailedBurn();
    void OnBrowseFailedOther();
    void accept() override;

    // The folder Browse starts in for a printer file: its text up to its last separator, or
    // `fallback` when it has none.
    static std::string StartFolder(const std::string& printerFile, const std::filesystem::path& fallback);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    // true: controls into the values; false: values into the controls.
    void UpdateData(bool save);
    void EnableGroupFile(bool failedBurn, bool enabled);
    void WriteChoice(bool failedBurn);
    void Browse(bool failedBurn);
    void EnableTestInterlock(bool testWrite, bool onlyVerify);

    settings::Key settings_;
    ui::Prompter& prompter_;
    std::filesystem::path dataFolder_;
    bool initialised_ = false;

    QComboBox* mode_;
    QCheckBox* testWrite_;
    QCheckBox* onlyVerify_;
    QCheckBox* verifyAfter_;
    QCheckBox* finalize_;
    QCheckBox* checkCapacity_;
    QCheckBox* isoLevel2_;
    QCheckBox* joliet_;
    QCheckBox* subChannelRepair_;
    QCheckBox* rawSubLeadin_;
    QCheckBox* amplifyWeak_;
    QButtonGroup* failedBurn_;
    QButtonGroup* failedOther_;
    QLineEdit* failedBurnFile_;
    QLineEdit* failedOtherFile_;
    QPushButton* failedBurnBrowse_;
    QPushButton* failedOtherBrowse_;
};

}  // namespace brisquel::dialogs
