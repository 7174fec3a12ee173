/*
 * Lets the user edit one job's burn switches, its disc mode and what is printed for a failed disc.
 * The job's fields are copied into a plain value set, the first show puts that set into the
 * controls, and OK reads the controls back into it, ready to be copied into the job. UpdateData is
 * the bridge between values and controls and moves the whole set in one direction per call. The
 * click handlers add two things: they enable or disable the controls that depend on a choice, and
 * they store the failure choices in the settings key at once.
 */
#include "jobmanager/dialogs/CBurnOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "jobmanager/jobs/JobRecord.h"
#include "platform/ui/Prompter.h"

namespace brisquel::dialogs {
namespace {

// Hands the same pointer back with its own type, so that a control can be created, named and
// assigned in one expression.
template <class T>
T* Named(T* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// The position in this array is the choice number: radio n gets text n and button id n, and that
// id is what is stored. Reordering the texts would change the meaning of choices already stored.
constexpr const char* kChoiceTexts[4] = {"Print label specified in job", "Print REJECT", "Print nothing",
                                         "Print specified PRN file"};

// Yields only 0 or 1, so a job field holding another non-zero number, say 2, is shown ticked and
// reads back as 1.
int Checked(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}

}  // namespace

// Members not set here keep their initial values: test write, only verify and verify after burning
// stay 0, and both printer file names stay empty.
BurnOptionValues BurnOptionValues::Defaults() {
    BurnOptionValues v;
    v.amplifyWeakSectors = 1;
    v.finalizeDisc = 1;
    v.joliet = 1;
    v.rawSubManualLeadin = 1;
    v.iso9660Level2 = 1;
    v.subChannelRepair = 1;
    v.modeIndex = 0;
    v.failedBurn = jobmanager::kFailurePrintReject;
    v.failedOther = jobmanager::kFailurePrintNothing;
    v.checkDiscCapacity = 1;
    return v;
}

// Every field but the mode is copied unchanged. A new option needs its line here, in ToJob and in
// UpdateData, or it is lost on one of the ways.
BurnOptionValues BurnOptionValues::FromJob(const jobmanager::JobRecord& job) {
    BurnOptionValues v;
    v.amplifyWeakSectors = job.AmplifyWeakSectors;
    v.finalizeDisc = job.FinalizeDisc;
    v.verifyAfterBurn = job.VerifyAfterBurn;
    v.joliet = job.Joliet;
    v.rawSubManualLeadin = job.RawSubManualLeadin;
    v.iso9660Level2 = job.Iso9660Level2;
    v.subChannelRepair = job.SubChannelRepair;
    v.testWrite = job.TestWrite;
    v.modeIndex = job.CdromXa != 0 ? 1 : 0;
    v.failedBurnPrn = job.FailedBurnPRN;
    v.failedOtherPrn = job.FailedOtherPRN;
    v.failedBurn = job.FailedBurn;
    v.failedOther = job.FailedOther;
    v.verifyOnly = job.VerifyOnly;
    v.checkDiscCapacity = job.CheckDiscCapacity;
    return v;
}

void BurnOptionValues::ToJob(jobmanager::JobRecord* job) const {
    job->AmplifyWeakSectors = amplifyWeakSectors;
    job->FinalizeDisc = finalizeDisc;
    job->VerifyAfterBurn = verifyAfterBurn;
    job->Joliet = joliet;
    job->RawSubManualLeadin = rawSubManualLeadin;
    job->Iso9660Level2 = iso9660Level2;
    job->SubChannelRepair = subChannelRepair;
    job->TestWrite = testWrite;
    // No mode at all (-1) is stored like "CDROM/CDDA", as 0. A job that came in with 5 goes out
    // with 1, because only the index was kept.
    job->CdromXa = modeIndex == 1 ? 1 : 0;
    job->FailedBurnPRN = failedBurnPrn;
    job->FailedOtherPRN = failedOtherPrn;
    job->FailedBurn = failedBurn;
    job->FailedOther = failedOther;
    job->VerifyOnly = verifyOnly;
    job->CheckDiscCapacity = checkDiscCapacity;
}

// Builds the controls but does not fill them, because the opener sets `values` after construction.
// The widgets are children of the dialog or of its group boxes, so Qt deletes them with it.
CBurnOptions::CBurnOptions(settings::Key settings, ui::Prompter& prompter, std::filesystem::path dataFolder,
                           QWidget* parent)
    : QDialog(parent),
      settings_(std::move(settings)),
      prompter_(prompter),
      dataFolder_(std::move(dataFolder)) {
    setObjectName("143");
    setWindowTitle("Burn Options");
    auto* top = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    mode_ = Named(new QComboBox(this), kMode);
    mode_->addItem("CDROM/CDDA");
    mode_->addItem("CDROM-XA");
    head->addWidget(mode_);
    head->addStretch(1);
    auto* restore = Named(new QPushButton("Restore Defaults", this), kRestoreDefaults);
    connect(restore, &QPushButton::clicked, this, &CBurnOptions::OnRestoreDefaults);
    head->addWidget(restore);
    top->addLayout(head);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    // Adds a titled box to the left column and returns the layout inside it for the check boxes
    // that follow. Boxes appear in the order of the calls.
    const auto group = [&](const char* title) {
        auto* box = new QGroupBox(title, this);
        auto* layout = new QVBoxLayout(box);
        left->addWidget(box);
        return layout;
    };
    const auto check = [this](QVBoxLayout* layout, const char* text, int id) {
        auto* box = Named(new QCheckBox(text, this), id);
        layout->addWidget(box);
        return box;
    };
    QVBoxLayout* all = group("All modes");
    testWrite_ = check(all, "Test Write", kTestWrite);
    onlyVerify_ = check(all, "Only Verify Data Disc", kOnlyVerify);
    verifyAfter_ = check(all, "Verify Data Disc After Burning", kVerifyAfter);
    finalize_ = check(all, "Finalize Disc", kFinalize);
    checkCapacity_ = check(all, "Check Disc Capacity", kCheckCapacity);
    QVBoxLayout* tree = group("File tree mode");
    isoLevel2_ = check(tree, "ISO9660 Level 2", kIsoLevel2);
    joliet_ = check(tree, "Joliet", kJoliet);
    QVBoxLayout* iso = group("ISO image mode");
    subChannelRepair_ = check(iso, "Sub Channel Repair", kSubChannelRepair);
    QVBoxLayout* mds = group("MDS image mode");
    rawSubLeadin_ = check(mds, "Raw Sub Manual Leadin", kRawSubLeadin);
    amplifyWeak_ = check(mds, "Amplify Weak Sectors", kAmplifyWeak);
    // clicked is sent for a user's click but not for setChecked, so filling the controls does not
    // run these handlers. Code that sets the boxes itself has to bring the interlock up to date as
    // well.
    connect(testWrite_, &QCheckBox::clicked, this, &CBurnOptions::OnTestWrite);
    connect(onlyVerify_, &QCheckBox::clicked, this, &CBurnOptions::OnOnlyVerify);
    columns->addLayout(left);

    auto* right = new QVBoxLayout;
    // Both failure groups have the same form, so one lambda builds them and returns the three
    // controls needed later through the pointers.
    const auto failureGroup = [&](const char* title, const std::array<int, 4>& radios, int fileId,
                                  int browseId, QButtonGroup** buttons, QLineEdit** file,
                                  QPushButton** browse) {
        auto* box = new QGroupBox(title, this);
        auto* layout = new QVBoxLayout(box);
        *buttons = new QButtonGroup(this);
        // The choice number becomes the radio's id in the button group, so checkedId and idClicked
        // deliver it directly, with no lookup from control ids such as 1103.
        for (int choice = 0; choice < 4; ++choice) {
            auto* radio =
                Named(new QRadioButton(kChoiceTexts[choice], box), radios[static_cast<std::size_t>(choice)]);
            (*buttons)->addButton(radio, choice);
            layout->addWidget(radio);
        }
        auto* fileRow = new QHBoxLayout;
        *file = Named(new QLineEdit(box), fileId);
        *browse = Named(new QPushButton("Browse", box), browseId);
        fileRow->addWidget(*file, 1);
        fileRow->addWidget(*browse);
        layout->addLayout(fileRow);
        right->addWidget(box);
    };
    failureGroup("If disc fails to burn", kFailedBurnRadios, kFailedBurnFile, kFailedBurnBrowse, &failedBurn_,
                 &failedBurnFile_, &failedBurnBrowse_);
    failureGroup("If disc fails for other reasons", kFailedOtherRadios, kFailedOtherFile, kFailedOtherBrowse,
                 &failedOther_, &failedOtherFile_, &failedOtherBrowse_);
    connect(failedBurn_, &QButtonGroup::idClicked, this, &CBurnOptions::OnFailedBurnChoice);
    connect(failedOther_, &QButtonGroup::idClicked, this, &CBurnOptions::OnFailedOtherChoice);
    connect(failedBurnBrowse_, &QPushButton::clicked, this, &CBurnOptions::OnBrowseFailedBurn);
    connect(failedOtherBrowse_, &QPushButton::clicked, this, &CBurnOptions::OnBrowseFailedOther);
    right->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CBurnOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBurnOptions::reject);
    right->addWidget(buttons);
    columns->addLayout(right);
    top->addLayout(columns);
}

CBurnOptions::~CBurnOptions() = default;

// The values are loaded once, before the base class handles the first show. Changing `values`
// later does not reach the controls, and hiding and showing the dialog again keeps what the user
// entered.
void CBurnOptions::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CBurnOptions::OnInitDialog() {
    UpdateData(false);
    // Filling the controls sends no clicks, so the work of a click is done here for both groups.
    // Opening the dialog therefore already stores the job's failure choices in the settings.
    for (const bool failedBurn : {true, false}) {
        EnableGroupFile(failedBurn, (failedBurn ? values.failedBurn : values.failedOther) ==
                                        jobmanager::kFailurePrintPrnFile);
        // Reading back turns a number that no radio has, for example 7, into -1, which WriteChoice
        // then leaves unstored.
        UpdateData(true);
        WriteChoice(failedBurn);
    }
    if (testWrite_->isChecked()) EnableTestInterlock(true, false);
    if (onlyVerify_->isChecked()) EnableTestInterlock(false, true);
}

void CBurnOptions::UpdateData(bool save) {
    // Loading and saving walk the same table, so the two directions cannot get out of step. A
    // check box missing here would be neither shown nor saved.
    const std::pair<QCheckBox*, std::int32_t*> checks[] = {
        {amplifyWeak_, &values.amplifyWeakSectors},
        {finalize_, &values.finalizeDisc},
        {verifyAfter_, &values.verifyAfterBurn},
        {joliet_, &values.joliet},
        {rawSubLeadin_, &values.rawSubManualLeadin},
        {isoLevel2_, &values.iso9660Level2},
        {subChannelRepair_, &values.subChannelRepair},
        {testWrite_, &values.testWrite},
        {onlyVerify_, &values.verifyOnly},
        {checkCapacity_, &values.checkDiscCapacity},
    };
    const std::pair<QButtonGroup*, std::int32_t*> groups[] = {{failedBurn_, &values.failedBurn},
                                                              {failedOther_, &values.failedOther}};
    if (save) {
        for (const auto& [box, value] : checks) *value = Checked(box);
        values.modeIndex = mode_->currentIndex();
        // checkedId is -1 when no radio is checked, the same number that means no choice in the
        // values.
        for (const auto& [buttons, value] : groups) *value = buttons->checkedId();
        values.failedBurnPrn = failedBurnFile_->text().toStdString();
        values.failedOtherPrn = failedOtherFile_->text().toStdString();
        return;
    }
    for (const auto& [box, value] : checks) box->setChecked(*value != 0);
    // An index outside the list selects nothing, and the next save then yields -1.
    mode_->setCurrentIndex(values.modeIndex >= 0 && values.modeIndex < mode_->count() ? values.modeIndex
                                                                                      : -1);
    for (const auto& [buttons, value] : groups) {
        // An exclusive group cannot show "none" otherwise.
        buttons->setExclusive(false);
        for (QAbstractButton* button : buttons->buttons()) button->setChecked(buttons->id(button) == *value);
        buttons->setExclusive(true);
    }
    failedBurnFile_->setText(QString::fromStdString(values.failedBurnPrn));
    failedOtherFile_->setText(QString::fromStdString(values.failedOtherPrn));
}

void CBurnOptions::EnableGroupFile(bool failedBurn, bool enabled) {
    (failedBurn ? failedBurnFile_ : failedOtherFile_)->setEnabled(enabled);
    (failedBurn ? failedBurnBrowse_ : failedOtherBrowse_)->setEnabled(enabled);
}

void CBurnOptions::WriteChoice(bool failedBurn) {
    const std::int32_t choice = failedBurn ? values.failedBurn : values.failedOther;
    // No choice (a job that never had one) is not a default for new jobs.
    if (choice < 0) return;
    settings_.SetDword(failedBurn ? "FailedBurn" : "FailedOther", static_cast<std::uint32_t>(choice));
}

// Works from its arguments, not from the boxes: (true, false) disables Only Verify and the three
// switches at the end, (false, false) enables all five. The box that is on is not disabled by its
// own flag, so the user can clear it again.
void CBurnOptions::EnableTestInterlock(bool testWrite, bool onlyVerify) {
    // The one that is on locks out the other and the switches that mean nothing with it.
    if (testWrite) onlyVerify_->setEnabled(false);
    if (onlyVerify) testWrite_->setEnabled(false);
    if (!testWrite && !onlyVerify) {
        testWrite_->setEnabled(true);
        onlyVerify_->setEnabled(true);
    }
    const bool free = !testWrite && !onlyVerify;
    for (QCheckBox* box : {verifyAfter_, finalize_, checkCapacity_}) box->setEnabled(free);
}

// Clearing the box lifts the lock only when the other box is clear too, since either one is enough
// to keep the three switches disabled.
void CBurnOptions::OnTestWrite() {
    if (testWrite_->isChecked())
        EnableTestInterlock(true, false);
    else if (!onlyVerify_->isChecked())
        EnableTestInterlock(false, false);
}

void CBurnOptions::OnOnlyVerify() {
    if (onlyVerify_->isChecked())
        EnableTestInterlock(false, true);
    else if (!testWrite_->isChecked())
        EnableTestInterlock(false, false);
}

// WriteChoice takes the choice from `values`, not from the argument, so UpdateData has to run
// before it. In the other order the previous choice would be stored.
void CBurnOptions::OnFailedBurnChoice(int choice) {
    EnableGroupFile(true, choice == jobmanager::kFailurePrintPrnFile);
    UpdateData(true);
    WriteChoice(true);
}

void CBurnOptions::OnFailedOtherChoice(int choice) {
    EnableGroupFile(false, choice == jobmanager::kFailurePrintPrnFile);
    UpdateData(true);
    WriteChoice(false);
}

// The two calls at the end do for the reset radios what a click would do: they disable the file
// rows and store the default choices. That happens at once, so a later Cancel does not bring the
// old stored choices back.
void CBurnOptions::OnRestoreDefaults() {
    values = BurnOptionValues::Defaults();
    UpdateData(false);
    EnableTestInterlock(false, false);
    OnFailedBurnChoice(jobmanager::kFailurePrintReject);
    OnFailedOtherChoice(jobmanager::kFailurePrintNothing);
}

// Both separators count, and the last one is kept: "C:\labels\a.qlb" gives "C:\labels\", while a
// bare "a.qlb" gives the fallback.
std::string CBurnOptions::StartFolder(const std::string& printerFile, const std::filesystem::path& fallback) {
    const std::size_t separator = printerFile.find_last_of("\\/");
    if (printerFile.empty() || separator == std::string::npos) return fallback.string();
    return printerFile.substr(0, separator + 1);
}

void CBurnOptions::Browse(bool failedBurn) {
    // Saved first, because the load at the end rewrites every control and would undo edits not yet
    // in `values`. It also makes the search start from a name that was just typed.
    UpdateData(true);
    std::string& file = failedBurn ? values.failedBurnPrn : values.failedOtherPrn;
    ui::FileRequest request;
    request.caption = "Open";
    request.defaultExtension = ".qlb";
    request.filter = kLabelFilter;
    request.startupView = 3;
    request.width = 600;
    request.height = 400;
    request.folder = StartFolder(file, dataFolder_);
    const std::optional<std::string> chosen = prompter_.OpenFile(request);
    if (!chosen) return;
    file = *chosen;
    settings_.SetString(failedBurn ? "FailedBurnPRN" : "FailedOtherPRN", file);
    UpdateData(false);
}

void CBurnOptions::OnBrowseFailedBurn() {
    Browse(true);
}

void CBurnOptions::OnBrowseFailedOther() {
    Browse(false);
}

// Ticking a switch, choosing a mode or typing a file name does not update `values` by itself, so
// they are collected here. A failure choice or Browse may have done so earlier; after Cancel
// `values` can therefore differ from what the opener set and must not be used.
void CBurnOptions::accept() {
    UpdateData(true);
    QDialog::accept();
}

}  // namespace brisquel::dialogs
