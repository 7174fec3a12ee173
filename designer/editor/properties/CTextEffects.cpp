/*
 * Shows the edge and shadow settings of a text object or of the tools' defaults, and writes the
 * user's changes back to both. Loading goes through Take, which fills values_ and the controls
 * while loading_ keeps their signals from applying anything. A user's change goes to Apply, which
 * reads the controls into values_, edits the one changed property on the selected texts, then
 * stores all of values_ as defaults. SetView must have been called for objects to be edited;
 * without a view or selection only the defaults change.
 */
#include "designer/editor/properties/CTextEffects.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

#include "designer/controls/CColourPicker.h"
#include "designer/document/DrawText.h"
#include "designer/editor/view/CNetworkView.h"
#include "designer/editor/view/DrawDefaults.h"

namespace brisquel::designer {

// The controls must exist before ConnectControls uses their pointers, and initialised_ is set last
// because Apply does nothing until then.
CTextEffects::CTextEffects(ui::Prompter& prompter, QWidget* parent)
    : CToolTipDialog(parent), prompter_(prompter) {
    setWindowFlags(Qt::Widget);
    BuildControls();
    OnInitDialog();
    ConnectControls();
    initialised_ = true;
}

void CTextEffects::BuildControls() {
    setFixedSize(184, 380);
    MakeGroup(this, "Edge", QRect(2, 2, 180, 180));
    MakeLabel(this, "Style", QRect(8, 22, 70, 20));
    // From the blur slider's left edge: "Embossed" needs more than the pickers' column.
    styleList_ = MakeControl<QComboBox>(this, 1072, QRect(60, 20, 116, 22));
    styleList_->addItems({"Normal", "Outline", "Embossed", "Chiseled", "Glowing", "Neon"});
    MakeLabel(this, "Color", QRect(8, 48, 70, 20));
    edgePicker_ = MakeControl<CColourPicker>(this, 1012, QRect(86, 46, 90, 22));
    MakeLabel(this, "Size", QRect(8, 74, 70, 20));
    sizeEdit_ = MakeSpinEdit(this, 1049, 1051, QRect(86, 72, 50, 20), 0, 100);
    MakeLabel(this, "Blur", QRect(8, 98, 70, 20));
    edgeBlur_ = MakeSlider(this, 1112, QRect(60, 96, 116, 22), 0, 255);
    MakeLabel(this, "Transparency", QRect(8, 124, 86, 20));  // up to its edit
    // The edit and the slider below it show the same value, so both take the range 0 to 100;
    // ConnectControls keeps the two in step.
    edgeTransparencyEdit_ = MakeSpinEdit(this, 1118, 1036, QRect(96, 122, 50, 20), 0, 100);
    edgeTransparency_ = MakeSlider(this, 1113, QRect(8, 148, 168, 22), 0, 100);

    MakeGroup(this, "Shadow", QRect(2, 186, 180, 190));
    enable_ = MakeControl<QCheckBox>(this, 1114, QRect(8, 204, 160, 20));
    enable_->setText("Enable");
    MakeLabel(this, "X Position", QRect(8, 230, 70, 20));
    shadowX_ = MakeSlider(this, 1109, QRect(80, 228, 96, 22), -127, 128);
    MakeLabel(this, "Y Position", QRect(8, 256, 70, 20));
    shadowY_ = MakeSlider(this, 1110, QRect(80, 254, 96, 22), -127, 128);
    MakeLabel(this, "Blur", QRect(8, 282, 70, 20));
    shadowBlur_ = MakeSlider(this, 1108, QRect(80, 280, 96, 22), 0, 255);
    MakeLabel(this, "Transparency", QRect(8, 308, 86, 20));
    shadowTransparencyEdit_ = MakeSpinEdit(this, 1082, 1039, QRect(96, 306, 50, 20), 0, 100);
    shadowTransparency_ = MakeSlider(this, 1111, QRect(8, 332, 168, 22), 0, 100);
}

// The style list and the check box are connected by activated and clicked, which Qt sends for user
// actions only. The edits' textChanged and the sliders' valueChanged are also sent when code sets
// a value, so those handlers depend on loading_ to stay quiet during Take.
void CTextEffects::ConnectControls() {
    // Every step of the colour choice applies but its cancellation.
    connect(edgePicker_, &CColourPicker::notify, this, [this](int code) {
        if (code != UWM_COLOUR_SELENDCANCEL) Apply(Change::EdgeColour);
    });
    connect(styleList_, &QComboBox::activated, this, [this] { Apply(Change::EdgeStyle); });
    connect(enable_, &QCheckBox::clicked, this, [this] { Apply(Change::Shadow); });
    connect(sizeEdit_.edit, &QLineEdit::textChanged, this, [this] { Apply(Change::EdgeSize); });
    const std::tuple<SpinEdit*, QSlider*, Change> paired[] = {
        {&edgeTransparencyEdit_, edgeTransparency_, Change::EdgeTransparency},
        {&shadowTransparencyEdit_, shadowTransparency_, Change::ShadowTransparency}};
    for (const auto& [field, slider, change] : paired) {
        // The handler copies the edit pointer, the slider and the change, because the table and
        // the loop variables are gone by the time a signal arrives.
        connect(field->edit, &QLineEdit::textChanged, this, [this, change, edit = field->edit, slider] {
            bool ok = false;
            const int value = edit->text().toInt(&ok);
            if (ok) {
                // Without the blocker the slider would write its value back into the edit while
                // the user types. Typing 150, for example, moves the slider to its limit of 100,
                // and the edit would be changed to 100. Text that is not a number leaves the
                // slider where it was.
                const QSignalBlocker quiet(slider);
                slider->setValue(value);
            }
            Apply(change);
        });
        // A transparency slider shows in its edit, whose change applies it.
        connect(slider, &QSlider::valueChanged, this, [this, edit = field->edit](int value) {
            if (!loading_) edit->setText(QString::number(value));
        });
    }
    const std::pair<QSlider*, Change> sliders[] = {{edgeBlur_, Change::EdgeBlur},
                                                   {shadowX_, Change::ShadowX},
                                                   {shadowY_, Change::ShadowY},
                                                   {shadowBlur_, Change::ShadowBlur}};
    for (const auto& [slider, change] : sliders)
        connect(slider, &QSlider::valueChanged, this, [this, change] { Apply(change); });
}

void CTextEffects::SetView(CNetworkView* view, ObjectPtrList* selection) {
    view_ = view;
    selection_ = selection;
}

// Setting the sliders and edits sends change signals. If loading_ were not set first, the first of
// them would make Apply read half-filled controls back into values_ and edit the selected objects
// with the mixture.
void CTextEffects::Take(const Values& v) {
    loading_ = true;
    values_ = v;
    styleList_->setCurrentIndex(v.edgeStyle);
    edgePicker_->fill.fillColour = RefToArgb(v.edgeColour);
    edgePicker_->SetColour(v.edgeColour);
    edgePicker_->update();
    ShowInteger(sizeEdit_, v.edgeSize);
    edgeBlur_->setValue(v.edgeBlur);
    ShowInteger(edgeTransparencyEdit_, v.edgeTransparency);
    enable_->setChecked(v.shadow != 0);
    shadowX_->setValue(v.shadowX);
    shadowY_->setValue(v.shadowY);
    shadowBlur_->setValue(v.shadowBlur);
    // The two transparency sliders are not set here: the textChanged handler of each edit moves
    // its slider, and it does so even while loading_ is set.
    ShowInteger(shadowTransparencyEdit_, v.shadowTransparency);
    loading_ = false;
}

// The values are given by position and must follow the order of the fields in Values. All after
// the colour are integers, so swapping two of them would still compile. Storing the defaults at
// the end makes the next new text take over this object's effects.
void CTextEffects::LoadFromObject(const CDrawText& text) {
    Take(Values{ArgbToRef(text.edgeColour), text.edgeBlur, text.edgeStyle, text.shadow, text.shadowBlur,
                text.shadowX, text.shadowY, text.edgeTransparency, text.shadowTransparency, text.edgeSize});
    StoreDefaults();
}

void CTextEffects::LoadDefaults() {
    const DrawDefaults& d = TheDrawDefaults();
    Take(Values{ArgbToRef(d.edgeColour), d.edgeBlur, d.edgeStyle, d.shadow, d.shadowBlur, d.shadowX,
                d.shadowY, d.edgeTransparency, d.shadowTransparency, d.edgeSize});
}

// Reads every control, not just the changed one, since StoreDefaults writes the whole set. When
// ReadIntegers returns false, the colour, style, shadow and slider values are already in values_,
// but Apply stops before it touches an object or the defaults.
bool CTextEffects::ReadControls(Change change) {
    values_.edgeColour = edgePicker_->GetColour();
    values_.edgeStyle = styleList_->currentIndex();
    values_.edgeBlur = edgeBlur_->value();
    values_.shadow = enable_->isChecked() ? 1 : 0;
    values_.shadowX = shadowX_->value();
    values_.shadowY = shadowY_->value();
    values_.shadowBlur = shadowBlur_->value();
    return ReadIntegers<Change>(
        {{&sizeEdit_, &values_.edgeSize, Change::EdgeSize},
         {&edgeTransparencyEdit_, &values_.edgeTransparency, Change::EdgeTransparency},
         {&shadowTransparencyEdit_, &values_.shadowTransparency, Change::ShadowTransparency}},
        change, prompter_);
}

void CTextEffects::StoreDefaults() const {
    DrawDefaults& d = TheDrawDefaults();
    d.edgeColour = RefToArgb(values_.edgeColour);
    // An index of -1, a list with no selection, is stored as style 0; cast directly to eight bits
    // it would become 255.
    d.edgeStyle = static_cast<std::uint8_t>(std::max(0, values_.edgeStyle));
    d.edgeSize = static_cast<std::uint8_t>(values_.edgeSize);
    d.edgeBlur = static_cast<std::uint8_t>(values_.edgeBlur);
    d.edgeTransparency = static_cast<std::uint8_t>(values_.edgeTransparency);
    d.shadow = values_.shadow;
    d.shadowX = values_.shadowX;
    d.shadowY = values_.shadowY;
    d.shadowBlur = static_cast<std::uint8_t>(values_.shadowBlur);
    d.shadowTransparency = static_cast<std::uint8_t>(values_.shadowTransparency);
}

// Only the property named by the change is written to the objects, so a mixed selection keeps its
// other differences. With two texts of edge styles 1 and 4, a new size of 5 gives both size 5 and
// leaves the styles at 1 and 4.
void CTextEffects::Apply(Change change) {
    if (!initialised_ || loading_) return;
    if (!ReadControls(change)) return;
    if (view_ != nullptr && selection_ != nullptr && !selection_->empty()) {
        const Values& v = values_;
        EditSelection(*view_, *selection_, [&v, change](CDrawObj& object) {
            auto* t = dynamic_cast<CDrawText*>(&object);
            if (t == nullptr) return;  // cloned into the step, left alone
            // SetEffects takes all ten values at once, so each starts as the object's own and the
            // switch replaces a single one.
            ArgbColour colour = t->edgeColour;
            std::uint8_t style = t->edgeStyle, size = t->edgeSize, blur = t->edgeBlur;
            std::uint8_t transparency = t->edgeTransparency, shadowBlur = t->shadowBlur;
            std::uint8_t shadowTransparency = t->shadowTransparency;
            std::int32_t shadow = t->shadow, x = t->shadowX, y = t->shadowY;
            switch (change) {
                case Change::EdgeColour:
                    colour = RefToArgb(v.edgeColour);
                    break;
                case Change::EdgeStyle:
                    style = static_cast<std::uint8_t>(std::max(0, v.edgeStyle));
                    break;
                case Change::EdgeSize:
                    size = static_cast<std::uint8_t>(v.edgeSize);
                    break;
                case Change::EdgeBlur:
                    blur = static_cast<std::uint8_t>(v.edgeBlur);
                    break;
                case Change::EdgeTransparency:
                    transparency = static_cast<std::uint8_t>(v.edgeTransparency);
                    break;
                case Change::Shadow:
                    shadow = v.shadow;
                    break;
                case Change::ShadowX:
                    x = v.shadowX;
                    break;
                case Change::ShadowY:
                    y = v.shadowY;
                    break;
                case Change::ShadowBlur:
                    shadowBlur = static_cast<std::uint8_t>(v.shadowBlur);
                    break;
                case Change::ShadowTransparency:
                    shadowTransparency = static_cast<std::uint8_t>(v.shadowTransparency);
                    break;
            }
            t->SetEffects(colour, style, size, blur, transparency, shadow, x, y, shadowBlur,
                          shadowTransparency);
        });
    }
    // Reached with an empty selection too, which is how the panel sets the effects of texts still
    // to be drawn.
    StoreDefaults();
}

}  // namespace brisquel::designer
