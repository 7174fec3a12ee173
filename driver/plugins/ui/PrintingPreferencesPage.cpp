/*
 * Shows a queue's quality and colour choices and saves them as the user's options. QualityItems
 * holds the state and decides what each change leads to; the widgets only mirror it. A user's
 * change goes to items_, then Show copies the items back into the widgets, with showing_ set so
 * that this copying is not taken for new input. Options turns the items into name and value pairs,
 * which Apply saves.
 */
#include "driver/plugins/ui/PrintingPreferencesPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>

#include "driver/plugins/common/UserDestination.h"

namespace brisquel::driver::ui {

namespace {
constexpr std::string_view kOptionColourMode = "QovasColorMode";
}

PrintingPreferencesPage::PrintingPreferencesPage(std::string queue, const OptionValues& options,
                                                 std::uint32_t cartridgeClass, QWidget* parent)
    : QWidget(parent), queue_(std::move(queue)) {
    // Only the exact value "Black" selects monochrome; a missing option or any other value means
    // colour.
    const auto colourMode = options.find(kOptionColourMode);
    const std::uint32_t colour =
        colourMode != options.end() && colourMode->second == "Black" ? kColourMonochrome : kColourColour;
    items_ = std::make_unique<QualityItems>(DevmodeFromOptions(options), cartridgeClass, colour);

    auto* form = new QFormLayout(this);
    quality_ = new QComboBox(this);
    quality_->setObjectName("quality");
    quality_->addItems({tr("Best"), tr("Normal"), tr("Draft")});
    choose_ = new QCheckBox(tr("Choose the print quality"), this);
    choose_->setObjectName("choosePrintQuality");
    printQuality_ = new QComboBox(this);
    printQuality_->setObjectName("printQuality");
    printQuality_->addItems({tr("Best"), tr("Presentation"), tr("Normal"), tr("Draft")});
    colour_ = new QComboBox(this);
    colour_->setObjectName("colour");
    colour_->addItems({tr("Black Only"), tr("Color")});
    form->addRow(tr("Quality:"), quality_);
    form->addRow(QString(), choose_);
    form->addRow(tr("Print quality:"), printQuality_);
    form->addRow(tr("Color:"), colour_);

    // The handlers are connected after the boxes are filled, because adding the first entries
    // already changes the index. The index is passed on as the item's number, so the order of the
    // entries must match QualityItems. An index of -1 means no selection and would turn into a
    // huge number in the cast.
    connect(quality_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_ && index >= 0) Show(items_->QualityChanged(static_cast<std::uint32_t>(index)));
    });
    connect(printQuality_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_ && index >= 0) Show(items_->PrintQualityChanged(static_cast<std::uint32_t>(index)));
    });
    connect(colour_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_ && index >= 0) Show(items_->ColourChanged(static_cast<std::uint32_t>(index)));
    });
    connect(choose_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!showing_) Show(items_->CheckBoxChanged(checked));
    });
    Show(QualityAnswer::OptionsChanged);
}

PrintingPreferencesPage::~PrintingPreferencesPage() = default;

void PrintingPreferencesPage::showEvent(QShowEvent* event) {
    Show(items_->PageSetActive());
    QWidget::showEvent(event);
}

// Setting a widget emits its change signal at once, inside this function; without showing_ the
// handlers would feed half-updated values back into items_. The answer itself is not used: every
// widget is refreshed each time.
void PrintingPreferencesPage::Show(QualityAnswer) {
    showing_ = true;
    quality_->setCurrentIndex(static_cast<int>(items_->quality().selection));
    choose_->setChecked(items_->checkBoxChecked());
    printQuality_->setCurrentIndex(static_cast<int>(items_->printQuality().selection));
    printQuality_->setEnabled(items_->printQuality().enabled);
    colour_->setCurrentIndex(static_cast<int>(items_->colour().selection));
    colour_->setEnabled(items_->colour().enabled);
    showing_ = false;
}

std::vector<std::pair<std::string, std::string>> PrintingPreferencesPage::Options() const {
    // Colour is added from the current selection, separately from the options made out of the
    // devmode.
    auto options = DevmodeToOptions(items_->devmode());
    options.emplace_back(std::string(kOptionColourMode),
                         items_->colour().selection == kColourMonochrome ? "Black" : "Color");
    return options;
}

bool PrintingPreferencesPage::Apply(std::string* error) {
    // ApplyNow must run before Options reads the items. It is not undone when saving fails.
    Show(items_->ApplyNow());
    return SaveUserOptions(queue_, Options(), error);
}

}  // namespace brisquel::driver::ui
