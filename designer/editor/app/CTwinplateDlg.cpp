/*
 * Runs the designer's main window around one document and one view. Menus, tool buttons and
 * shortcuts end in OnCommand, which hands the work to the view, the document or a dialog and then
 * refreshes the buttons and side panels. An application-wide event filter does the same refresh on
 * input and routes arrow keys to the view. The side panels come in three groups, upper, lower and
 * object, and UpdatePanels decides from the current tool and selection which are shown. Opening,
 * saving and closing pass through the prompter, so unsaved changes are asked about first.
 */
#include "designer/editor/app/CTwinplateDlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include <QAbstractSpinBox>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QWheelEvent>

#include "common/Paths.h"
#include "designer/controls/CColourPicker.h"
#include "designer/controls/CImageButton.h"
#include "designer/controls/ControlId.h"
#include "designer/document/DrawText.h"
#include "designer/document/ImageEncoder.h"
#include "designer/editor/app/CTwinplateApp.h"
#include "designer/editor/app/MainCommands.h"
#include "designer/editor/panels/CSubForm1_1.h"
#include "designer/editor/panels/CSubForm1_2.h"
#include "designer/editor/panels/CSubForm2_1.h"
#include "designer/editor/panels/CSubForm2_2.h"
#include "designer/editor/panels/PanelRules.h"
#include "designer/editor/print/CMyPrintDialog.h"
#include "designer/editor/print/CPrintPos.h"
#include "designer/editor/print/CPrinterSettings.h"
#include "designer/editor/print/CPrinterSetupDlg.h"
#include "designer/editor/print/CupsPrintBackend.h"
#include "designer/editor/properties/CLineProperty.h"
#include "designer/editor/properties/CPropertyPanels.h"
#include "designer/editor/properties/CTextForm.h"
#include "designer/editor/properties/ModalDataFieldDialogs.h"
#include "designer/editor/undo/UndoManager.h"
#include "designer/editor/view/CDrawTool.h"
#include "designer/editor/view/CNetworkView.h"
#include "designer/editor/view/LabelClipboard.h"
#include "jobmanager/shared/CAboutDlg.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "jobmanager/shared/ShellOpen.h"
#include "jobmanager/shared/UpdateCheck.h"
#include "platform/ui/Pictures.h"

namespace brisquel::designer {
namespace {

constexpr const char* kCaption = "Glimmerpad";
// A filter is a run of pairs, the text shown and then its patterns, with a bar after each part.
constexpr const char* kLabelFilter = "Glimmerpad Project File (*.qlb)|*.qlb|";
constexpr const char* kImageFilter =
    "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Windows Bitmap (*.bmp)|*.bmp|Portable Network Graphics (*.PNG)|*.png|";
constexpr const char* kModifiedErase =
    "The current document has been modified\r\nAre you sure you want to erase it?";
constexpr const char* kModifiedExit =
    "The current document has been modified\r\nSave the document before exiting?";
constexpr int kButtonWidth = 37;  // at the least
constexpr int kButtonHeight = 39;
constexpr int kPanelWidth = 192;  // at the least: the line and text panels'
constexpr int kCaptionPixels = 8;

QFont CaptionFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(kCaptionPixels);
    return font;
}

// The tool buttons are as wide as the longest word of their captions needs (they wrap
// between words), and never narrower than their pictures were drawn for.
int ToolButtonWidth() {
    // Measured in the same font that ButtonPicture draws with; a different font here would let
    // words run past the button. A widest word of 40 pixels gives a button of 44, one of 30 keeps
    // the minimum of 37.
    const QFontMetrics metrics(CaptionFont());
    int widest = 0;
    const auto measure = [&](const char* caption) {
        for (const QString& word : QString::fromUtf8(caption).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
    };
    for (const ToolCommand& tool : kToolCommands) measure(tool.caption);
    for (const char* caption : {"ZoomOut", "ZoomIn", "UnZoom", "Show Grid"}) measure(caption);
    return std::max(kButtonWidth, widest + 4);  // the caption's margins of one pixel and a spare
}

bool EndsWithLabelExtension(const std::string& path) {
    // Without this test the subtraction below would wrap around for a path shorter than four
    // characters.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    // The parameter is an unsigned char because tolower is undefined for negative values, which
    // bytes above 127 can be in a plain char. "A.QLB" passes as ".qlb".
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".qlb";
}

// The picture of each tool button (the pictures' table names them).
constexpr std::pair<int, const char*> kToolPictures[] = {
    {32808, "tool-selection"},
    {31846, "tool-text"},
    {1062, "tool-freehand"},
    {32834, "tool-clip-art"},
    {1061, "tool-curve"},
    {1059, "tool-closed-curve"},
    {32772, "tool-rectangle"},
    {32785, "tool-polygon"},
    {32773, "tool-rounded-rectangle"},
    {32764, "tool-ellipse"},
    {32831, "tool-halo"},
    {1054, "tool-arc"},
    {32798, "tool-arrow"},
    {32771, "tool-line"},
    {kCommandZoomOut, "tool-zoom-out"},
    {kCommandZoomIn, "tool-zoom-in"},
    {kCommandZoomFull, "tool-zoom-full-size"},
    {kCommandGrid, "tool-grid"},
};

// A 16-pixel picture leaves room below it for a caption of two lines.
constexpr int kToolPictureSize = 16;

// A tool button's picture: the tool's picture over its caption, on a face of the given
// shade, drawn for a screen of `devicePixelRatio`.
QPixmap ButtonPicture(int command, const QString& caption, const QColor& face, qreal devicePixelRatio) {
    const QSize size(ToolButtonWidth(), kButtonHeight);
    // The pixmap holds physical pixels while the painting below uses logical ones: at a ratio of 2
    // a button of 37 x 39 becomes 74 x 78 pixels. The ratio must be set before the painter is
    // opened, or the picture would fill only a quarter of it.
    QPixmap pixmap((QSizeF(size) * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(face);
    QPainter painter(&pixmap);
    const auto* named = std::find_if(std::begin(kToolPictures), std::end(kToolPictures),
                                     [command](const auto& entry) { return entry.first == command; });
    // A command without an entry in the table still gets a button, with the caption alone.
    if (named != std::end(kToolPictures)) {
        const QPixmap picture =
            ui::RenderPicture(named->second, QSize(kToolPictureSize, kToolPictureSize), devicePixelRatio);
        // On a button 37 wide the picture starts at x = 10. It covers y from 1 to 16, and the
        // caption's box begins at 18 with 21 pixels left for its lines.
        painter.drawPixmap(QPoint((size.width() - kToolPictureSize) / 2, 1), picture);
    }
    painter.setFont(CaptionFont());
    painter.drawText(QRect(1, kToolPictureSize + 2, size.width() - 2, size.height() - kToolPictureSize - 2),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption);
    return pixmap;
}

// The program's icon as the desktop entry names it: the icon theme's, else the same picture
// built into the program.
QIcon ProgramIcon() {
    return QIcon::fromTheme(QStringLiteral("glimmerpad"),
                            QIcon(QStringLiteral(":/glimmerpad/glimmerpad.svg")));
}

settings::Key RecentKey() {
    return CTwinplateApp::Profile("Recent File List");
}

}  // namespace

// The order of the steps matters. The view and the panel areas exist before the groups that refer
// to them, and the buttons and panels before PlaceControls lays them out. The event filter goes in
// once the widgets it reads are there.
CTwinplateDlg::CTwinplateDlg(CTwinplateApp& app, std::vector<CTemplateFile>& templates,
                             ui::Prompter& prompter, const std::string& printer, QWidget* parent)
    : QMainWindow(parent), app_(app), prompter_(prompter) {
    announce = [](const std::string& path) {
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
    };
    doc_.SetTemplates(&templates);
    doc_.SetPrinterName(printer);
    doc_.SetForeignFilePrompter(
        [this](const std::string& question) { return prompter_.YesNo(question, kCaption); });
    // UpdateTitle needs just the application object and the document, so this can be set before
    // any widget exists, unlike onInvalidate, which uses the view.
    doc_.onStateChanged = [this] { UpdateTitle(); };
    doc_.OnNewDocument();
    setWindowIcon(ProgramIcon());

    central_ = new QWidget(this);
    setCentralWidget(central_);
    view_ = new CNetworkView(doc_, prompter_, central_);
    view_->setObjectName("1043");
    view_->SetActive(true);
    doc_.onInvalidate = [this] { view_->viewport()->update(); };
    view_->afterInput = [this] {
        UpdateToolButtons();
        UpdatePanels();
    };
    const int ids[] = {1181, 1179, 1183};
    for (std::size_t i = 0; i < panelAreas_.size(); ++i) {
        panelAreas_[i] = new QWidget(central_);
        panelAreas_[i]->setObjectName(QString::number(ids[i]));
    }
    // The object group: 0 the line and shape panel, 1 the text panel.
    objectPanels_ = std::make_unique<CPropertyPanels>(*view_, prompter_, central_,
                                                      std::make_unique<ModalDataFieldDialogs>(doc_));
    object_.Add(CLineProperty::kTemplateId, central_, panelAreas_[2], objectPanels_->LinePanel());
    object_.Add(CTextForm::kTemplateId, central_, panelAreas_[2], objectPanels_->TextPanel());
    // The panels belong to this window through objectPanels_, while the view gets a plain pointer;
    // the destructor takes it back.
    view_->SetPanels(objectPanels_.get());
    BuildToolButtons();
    BuildMenus();
    BuildPanels();
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kMinimumWidth, kMinimumHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Subtracting the window's own centre turns the screen's centre into the top-left corner
        // that move expects.
        move(area.center() - rect().center());
    }
    PlaceControls();
    view_->InitZoom();
    view_->ZoomToFit();
    ReloadDiscPanel();
    // No group shows a panel yet, so this just records the wanted upper panel; UpdatePanels at the
    // end brings it up.
    ChooseUpperPanel();
    qApp->installEventFilter(this);
    UpdateToolButtons();
    UpdatePanels();
}

// The order of the Add calls fixes the indices used elsewhere: upper 0 is the disc panel and 1 the
// template panel, lower 0 is the background panel and 1 the adjust panel. ChooseUpperPanel and the
// event filter rely on these numbers.
void CTwinplateDlg::BuildPanels() {
    discPanel_ = new CSubForm1_1(central_);
    templatePanel_ = new CSubForm1_2(central_);
    backgroundPanel_ = new CSubForm2_1(central_);
    adjustPanel_ = new CSubForm2_2(central_);
    discPanel_->SetView(view_);
    templatePanel_->SetView(view_);
    backgroundPanel_->SetView(view_);
    backgroundPanel_->SetPrompter(&prompter_);
    backgroundPanel_->SetAdjustPanel(adjustPanel_);
    adjustPanel_->SetView(view_);
    discPanel_->onTemplateChosen = [this] { ChooseUpperPanel(); };
    templatePanel_->onTemplateChosen = [this] { ChooseUpperPanel(); };
    // The index is stored as well as shown, so that UpdatePanels can bring the same lower panel
    // back after an object panel has taken its place.
    const auto showLower = [this](int index) {
        lowerPanel = index;
        lower_.Show(index);
    };
    backgroundPanel_->showLowerPanel = showLower;
    adjustPanel_->showLowerPanel = showLower;
    upper_.Add(332, central_, panelAreas_[0], discPanel_);
    upper_.Add(1540, central_, panelAreas_[0], templatePanel_);
    lower_.Add(226, central_, panelAreas_[1], backgroundPanel_);
    lower_.Add(157, central_, panelAreas_[1], adjustPanel_);
}

// Called when the units, the printer or the document change. The units are set before the
// diameters are loaded.
void CTwinplateDlg::ReloadDiscPanel() {
    discPanel_->SetUnits();
    discPanel_->LoadDiameters();
}

// Picks the disc panel for a printer template and the template panel otherwise, filling the
// latter's area list first. The group is switched only if it is showing something: while an object
// panel is up, the choice waits in upperPanel for UpdatePanels.
void CTwinplateDlg::ChooseUpperPanel() {
    const int wanted = doc_.IsPrinterTemplate() ? 0 : 1;
    if (wanted == 1) templatePanel_->FillAreaList();
    upperPanel = wanted;
    if (upper_.GetCurrent() != -1) upper_.Show(upperPanel);
}

void CTwinplateDlg::ShowPaperInPicker() {
    // The picker carries the area's whole paper, so that its pop-up starts from it.
    CColourPicker* picker = backgroundPanel_->Picker();
    const PAPERINFO& paper = doc_.Paper();
    picker->fill.hatch = paper.hatchStyle;
    // A negative hatch style means that the paper has no hatch and takes the single colour route;
    // from 0 up both colours are carried over.
    if (paper.hatchStyle >= 0) {
        picker->fill.fillColour = RefToArgb(paper.colour);
        picker->fill.fillColour2 = RefToArgb(paper.colour2);
    } else {
        picker->SetColour(paper.colour);
    }
    picker->fill.picture = QString::fromStdString(paper.picturePath);
    picker->fill.wrap = paper.wrapMode;
    picker->fill.fit = paper.fit;
    picker->update();
    backgroundPanel_->UpdateAdjustButton();
}

void CTwinplateDlg::UpdateTitle() {
    // The program's caption, after the label's file name once it has one; "*" marks changes
    // not yet saved.
    const QString program = QString::fromStdString(app_.GetBranding().vendorName + kCaption);
    const std::filesystem::path& path = doc_.GetPathName();
    QString name = QString::fromStdString(path.filename().string());
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));  // a literal "[*]" in a name
    // Qt replaces "[*]" with a star while the window is marked modified and with nothing
    // otherwise. With an empty vendor name, a changed x.qlb reads "x.qlb* — Glimmerpad".
    setWindowTitle(path.empty() ? program + QStringLiteral("[*]")
                                : name + QStringLiteral("[*] \u2014 ") + program);
    setWindowModified(doc_.IsModified());
}

// The view is a child widget and is deleted by the base class, after this class's members are
// gone. Its links to those members are therefore cut here first, as is the document's callback
// into this window.
CTwinplateDlg::~CTwinplateDlg() {
    doc_.onStateChanged = nullptr;
    view_->afterInput = nullptr;
    view_->SetPanels(nullptr);
    // Keeps application events from being filtered while the members are destroyed.
    qApp->removeEventFilter(this);
    // The update thread may still run (a window closed without its close event): stop it.
    if (updateCheck_) updateCheck_->Abandon();
    updateCheck_.reset();
}

void CTwinplateDlg::BuildMenus() {
    // Creates a menu entry and ties it to its command in three ways: the triggered signal calls
    // OnCommand, the action's data lets UpdateAction recognise it, and actions_ lets it be found
    // by number.
    auto add = [this](QMenu* menu, const QString& text, int command, const QKeySequence& keys = {}) {
        QAction* action = menu->addAction(text);
        if (!keys.isEmpty()) action->setShortcut(keys);
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        actions_[command] = action;
        return action;
    };
    fileMenu_ = menuBar()->addMenu(tr("&File"));
    add(fileMenu_, "&New", kCommandNew, QKeySequence("Ctrl+N"));
    add(fileMenu_, "&Open", kCommandOpen, QKeySequence("Ctrl+O"))->setIcon(ui::ThemeIcon("document-open"));
    add(fileMenu_, "&Save", kCommandSave, QKeySequence("Ctrl+S"))->setIcon(ui::ThemeIcon("document-save"));
    add(fileMenu_, "Save &As", kCommandSaveAs, QKeySequence("Ctrl+A"));
    add(fileMenu_, "Save As &Image", kCommandSaveAsImage, QKeySequence("Ctrl+I"));
    fileMenu_->addSeparator();
    add(fileMenu_, "&Print", kCommandPrint, QKeySequence("Ctrl+P"))->setIcon(ui::ThemeIcon("document-print"));
    add(fileMenu_, "P&rinter Setup", kCommandPrinterSetup);
    add(fileMenu_, "Printer Ali&gnment", kCommandPrinterAlignment);
    fileMenu_->addSeparator();
    // Recent files are inserted in front of this separator. While there are none it adjoins the
    // separator above, and a menu shows neighbouring separators as one by default.
    recentAnchor_ = fileMenu_->addSeparator();
    add(fileMenu_, "&Exit", kCommandExit);
    RebuildRecentMenu();

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    add(edit, "&Undo", kCommandUndo, QKeySequence("Ctrl+Z"))->setIcon(ui::ThemeIcon("edit-undo"));
    add(edit, "&Redo", kCommandRedo, QKeySequence("Ctrl+Y"));
    edit->addSeparator();
    add(edit, "Cu&t", kCommandCut, QKeySequence("Ctrl+T"));
    add(edit, "&Copy", kCommandCopy, QKeySequence("Ctrl+C"));
    add(edit, "Clo&ne", kCommandClone, QKeySequence("Ctrl+L"));
    add(edit, "&Paste", kCommandPaste, QKeySequence("Ctrl+V"));
    add(edit, "&Delete", kCommandDelete, QKeySequence(Qt::Key_Delete));
    edit->addSeparator();
    add(edit, "Select &All", kCommandSelectAll);
    edit->addSeparator();
    add(edit, "&Metric", kCommandMetric)->setCheckable(true);
    add(edit, "&Standard", kCommandStandard)->setCheckable(true);

    QMenu* tools = menuBar()->addMenu(tr("&Tools"));
    for (const int id : kToolsMenuOrder) {
        // Each id of kToolsMenuOrder must have an entry in kToolCommands, which supplies the text
        // and the shortcut. In turn each tool must be listed in that order, as the mnemonic check
        // below looks up its action.
        const auto tool = std::find_if(std::begin(kToolCommands), std::end(kToolCommands),
                                       [id](const ToolCommand& t) { return t.id == id; });
        add(tools, tool->menuText, id, QKeySequence(tool->shortcut))->setCheckable(true);
    }

    QMenu* arrange = menuBar()->addMenu(tr("&Arrange"));
    add(arrange, "&Move to Front", kCommandMoveToFront, QKeySequence("Ctrl+Shift+F"));
    add(arrange, "Move &Forward", kCommandMoveForward, QKeySequence("Ctrl+F"));
    add(arrange, "Move to Bac&k", kCommandMoveToBack, QKeySequence("Ctrl+Shift+B"));
    add(arrange, "Move &Backward", kCommandMoveBackward, QKeySequence("Ctrl+B"));

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    // An item whose document is not installed or whose address is not set has nothing to open:
    // it is left out.
    const Branding& branding = app_.GetBranding();
    // The same target is worked out again when the command runs, so the test here decides just
    // whether the entry exists.
    if (HasHelpTarget(HelpFilePath(branding.quickstartFile))) add(help, "&Quickstart", kCommandQuickstart);
    if (HasHelpTarget(HelpFilePath(branding.manualFile))) add(help, "&Manual", kCommandManual);
    if (HasHelpTarget(branding.faqUrl)) add(help, "&Frequently Asked Questions", kCommandFaq);
    if (HasHelpTarget(branding.vendorSiteUrl))
        add(help, "&Online Support", kCommandOnlineSupport)->setIcon(ui::ThemeIcon("help-contents"));
    if (!help->isEmpty()) help->addSeparator();
    add(help, "Check for Updates on Startup", kCommandCheckUpdates)->setCheckable(true);
    help->addSeparator();
    add(help, "&About", kCommandAbout);

    // Escape closes the window like Exit.
    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(escape, &QAction::triggered, this, &QWidget::close);
    addAction(escape);

    // The state of the entries is refreshed as a menu opens, so checks and greyed entries match
    // the document at that moment.
    for (QMenu* menu : {fileMenu_, edit, tools, arrange, help})
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });

    // Three tool shortcuts (Alt+A, Alt+E, Alt+F) are also the mnemonics of the Arrange, Edit
    // and File menus. The accelerator takes such a key before the menu bar sees it, so those
    // keys pick their tools; Qt would trigger neither of two owners of one key, so those menu
    // titles carry no mnemonic (their menus open with F10 or the mouse).
    for (QAction* title : menuBar()->actions()) {
        // An empty sequence means that the title has no mnemonic; it is excluded below because it
        // would equal the shortcut of a tool that has none.
        const QKeySequence key = QKeySequence::mnemonic(title->text());
        const bool taken = std::any_of(
            std::begin(kToolCommands), std::end(kToolCommands),
            [&](const ToolCommand& tool) { return !key.isEmpty() && actions_[tool.id]->shortcut() == key; });
        if (taken) title->setText(title->text().remove(QLatin1Char('&')));
    }
}

// Makes one button for each tool and four more for zoom and grid, all calling OnCommand with the
// id that also keys buttons_. PlaceControls and UpdateToolButtons look the buttons up by these
// ids, so they must run after this.
void CTwinplateDlg::BuildToolButtons() {
    auto make = [this](int id, const char* caption, const char* tip) {
        auto* button = new CImageButton(central_);
        button->setObjectName(QString::number(id));
        // The pictures are drawn once, for the pixel ratio the window has at this point.
        const qreal ratio = devicePixelRatioF();
        button->SetBitmaps(ButtonPicture(id, caption, QColor(0xe8, 0xe8, 0xe8), ratio),
                           ButtonPicture(id, caption, QColor(0xa8, 0xb8, 0xd8), ratio),
                           ButtonPicture(id, caption, QColor(0xf8, 0xf8, 0xff), ratio), ToolButtonWidth(),
                           kButtonHeight, true);
        // The caption is in the picture; the button carries its text and font for assistive
        // tools and for measuring.
        button->setAccessibleName(QString::fromUtf8(caption));
        button->setFont(CaptionFont());
        button->setToolTip(tip);
        // A click leaves the keyboard focus where it was, so keys keep going to the view or the
        // field in use.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        buttons_[id] = button;
    };
    for (const ToolCommand& tool : kToolCommands) make(tool.id, tool.caption, tool.tip);
    make(kCommandZoomOut, "ZoomOut", "Zoom Out");
    make(kCommandZoomIn, "ZoomIn", "Zoom In");
    make(kCommandZoomFull, "UnZoom", "Zoom Full Size");
    make(kCommandGrid, "Show Grid", "Show/Hide Grid");
}

int CTwinplateDlg::PanelWidth() {
    return std::max(kPanelWidth, DluRect(0, 0, 128, 0).width());  // the panels are 127 units wide
}

int CTwinplateDlg::ToolColumnWidth() {
    // Two buttons, a margin of 2 on the left, a gap of 2 between them and 3 spare on the right:
    // with buttons of 37 this is 81. PlaceControls positions the buttons with the same 2s.
    return 2 * ToolButtonWidth() + 7;
}

void CTwinplateDlg::PlaceControls() {
    const QSize size = central_->size();
    // Two button columns; the zoom and grid rows leave a gap below the drawing tools.
    const int buttonWidth = ToolButtonWidth();
    int index = 0;
    for (const ToolCommand& tool : kToolCommands) {
        const int column = index % 2, row = index / 2;
        // Tools fill the rows from left to right. With buttons of 37, index 5 is column 1 of row 2
        // and lands at x = 41, y = 78.
        buttons_[tool.id]->setGeometry(2 + column * (buttonWidth + 2), row * kButtonHeight, buttonWidth,
                                       kButtonHeight);
        ++index;
    }
    // Seven rows of tools, a gap of one button height and 4 pixels more: 273 + 39 + 4 = 316. An
    // eighth row of tools would take up most of the gap.
    const int zoomTop = 7 * kButtonHeight + 2 * kButtonHeight / 2 + 4;
    const int extra[] = {kCommandZoomOut, kCommandZoomIn, kCommandZoomFull, kCommandGrid};
    for (int i = 0; i < 4; ++i)
        buttons_[extra[i]]->setGeometry(2 + (i % 2) * (buttonWidth + 2), zoomTop + (i / 2) * kButtonHeight,
                                        buttonWidth, kButtonHeight);
    // The view grows in both directions; the panel areas keep to the right edge.
    const int toolColumn = ToolColumnWidth(), panelWidth = PanelWidth();
    // In a narrow window the panels stop at the tool column instead of sliding over the buttons. A
    // central widget 800 wide, a tool column of 81 and panels of 192 put the panels at 608 and
    // leave the view 525.
    const int panelLeft = std::max(toolColumn, size.width() - panelWidth);
    view_->setGeometry(toolColumn, 0, panelLeft - toolColumn - 2, size.height());
    const int half = size.height() / 2;
    panelAreas_[0]->setGeometry(panelLeft, 0, panelWidth, half);
    // Takes the rest of the height rather than half, so an odd height leaves no uncovered row at
    // the bottom.
    panelAreas_[1]->setGeometry(panelLeft, half, panelWidth, size.height() - half);
    // The object panel's area spans both halves; UpdatePanels hides the upper and lower groups
    // whenever it shows that panel.
    panelAreas_[2]->setGeometry(panelLeft, 0, panelWidth, size.height());
}

void CTwinplateDlg::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The areas must be laid out first, because Reposition compares the placeholder's present
    // rectangle with the last one. Groups showing nothing are skipped, as Show places a panel
    // itself.
    PlaceControls();
    for (CSubFormGroup* group : {&upper_, &lower_, &object_})
        if (group->GetCurrent() != -1) group->Reposition();
}

// Chooses between the page panels and the object panel. With nothing selected and the selection or
// zoom tool active, the stored upper and lower panels are shown; in any other case the object
// panel takes the column. It runs after nearly each input, which is cheap because Show returns at
// once for the panel already up.
void CTwinplateDlg::UpdatePanels() {
    const int shape = TheToolState().currentShape;
    const ObjectPtrList& selection = view_->Selection();
    if (selection.empty() && (shape == kShapeSelection || shape == kShapeZoom)) {
        upper_.Show(upperPanel);
        lower_.Show(lowerPanel);
        object_.Show(-1);
        backgroundPanel_->UpdateAdjustButton();
        return;
    }
    upper_.Show(-1);
    lower_.Show(-1);
    // A selection outranks the tool, and its first object decides: a text object in front brings
    // the text panel even if shapes follow it. Without a selection the text tool decides.
    const bool text = selection.empty() ? shape == kShapeText
                                        : dynamic_cast<const CDrawText*>(selection.front()) != nullptr;
    object_.Show(text ? 1 : 0);  // 0 line panel, 1 text panel
}

void CTwinplateDlg::UpdateToolButtons() {
    const int shape = TheToolState().currentShape;
    for (const ToolCommand& tool : kToolCommands) buttons_[tool.id]->SetPressed(tool.shape == shape);
    // Zooming in and out share one tool shape, so zoomMode tells the two apart: 1 presses the
    // zoom-in button, 2 the zoom-out button.
    buttons_[kCommandZoomIn]->SetPressed(shape == kShapeZoom && view_->zoomMode == 1);
    buttons_[kCommandZoomOut]->SetPressed(shape == kShapeZoom && view_->zoomMode == 2);
}

bool CTwinplateDlg::eventFilter(QObject* watched, QEvent* event) {
    // Every input event of the window first brings the tool buttons up to date, as tools
    // change through buttons, menus, shortcuts and the view's own handling alike.
    const QEvent::Type type = event->type();
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sits on the application and so sees events of other windows too. Those, dialogs
    // included, pass through unchanged.
    if (widget == nullptr || widget->window() != this) return QMainWindow::eventFilter(watched, event);
    if (type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease ||
        type == QEvent::ShortcutOverride || type == QEvent::MouseButtonPress ||
        type == QEvent::MouseButtonDblClick) {
        UpdateToolButtons();
        UpdatePanels();
    }
    // A key is about to be matched against the shortcuts: whether a command is available is
    // judged now, not when its menu last opened, so its shortcut works once the state allows.
    if (type == QEvent::ShortcutOverride) UpdateActions();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
        lower_.GetCurrent() == 1) {
        // A click anywhere else in the window ends a background adjustment as "Finish" does.
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if ((button == Qt::LeftButton || button == Qt::RightButton) && !InSidePanel(widget))
            adjustPanel_->OnFinish();
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // RouteKey reads this flag to tell a plain arrow key from one pressed with Ctrl.
        if (key->key() == Qt::Key_Control) ctrlHeld_ = type == QEvent::KeyPress;
        // Returning true stops the key here, so the widget it was sent to does not act on it a
        // second time.
        if (type == QEvent::KeyPress && RouteKey(widget, key)) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Climbs from the clicked widget to the child of the central widget that holds it, then rules out
// what is not a panel. A click on the central widget's bare background, or outside it as in the
// menu bar, counts as outside the panels.
bool CTwinplateDlg::InSidePanel(const QWidget* widget) const {
    // The side panels are the direct children of the central widget other than the view, the
    // tool buttons and the empty panel areas they sit over.
    QWidget* top = DirectChildOf(const_cast<QWidget*>(widget), central_);
    if (top == nullptr || top->parentWidget() != central_ || top == view_) return false;
    if (qobject_cast<CImageButton*>(top) != nullptr) return false;
    return std::find(panelAreas_.begin(), panelAreas_.end(), top) == panelAreas_.end();
}

bool CTwinplateDlg::RouteKey(QWidget* target, QKeyEvent* event) {
    // Arrow keys move the selection wherever the keyboard focus is in the window, except in a
    // field that takes text (it keeps its caret) and in the view (its own handling moves it).
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return false;
    // Walks up the parents because the event may be addressed to the view's viewport or to an
    // editor inside the view.
    const auto inView = [this](const QWidget* widget) {
        for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
            if (w == view_) return true;
        return false;
    };
    // This also ends the round trip of an arrow key sent to the view below: that event passes
    // through the filter again with the view as its target and is left alone here.
    if (inView(target)) return false;
    // The key may be on its way up from a field that ignored it: the focus decides.
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window() == this)
        target = focus;
    if (inView(target)) return false;
    if (qobject_cast<QLineEdit*>(target) || qobject_cast<QTextEdit*>(target) ||
        qobject_cast<QPlainTextEdit*>(target) || qobject_cast<QAbstractSpinBox*>(target) ||
        qobject_cast<QComboBox*>(target))
        return false;
    // With nothing selected there is nothing to move, and the key keeps its normal meaning for the
    // focused widget.
    if (view_->Selection().empty()) return false;
    if (ctrlHeld_) {
        const int code = key == Qt::Key_Left    ? kKeyLeft
                         : key == Qt::Key_Up    ? kKeyUp
                         : key == Qt::Key_Right ? kKeyRight
                                                : kKeyDown;
        view_->OnDialogKey(code);  // the tools' Ctrl-arrow handling
    } else {
        QCoreApplication::sendEvent(view_, event);  // the tool's arrow-key handling
    }
    return true;
}

void CTwinplateDlg::keyPressEvent(QKeyEvent* event) {
    // Keys aimed at the window itself are the view's; keys that come up from a child that
    // left them (the view among them) go no further.
    QWidget* focus = QApplication::focusWidget();
    // A key the view ignores travels up to its parents and arrives here again while sendEvent is
    // still running. The flag sends it to the base class then; without it the two would pass the
    // key back and forth without end.
    if (forwarding_ || (focus != nullptr && focus != this)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    forwarding_ = true;
    QCoreApplication::sendEvent(view_, event);
    forwarding_ = false;
}

void CTwinplateDlg::wheelEvent(QWheelEvent* event) {
    // Only a wheel turned over the window itself: one the view left is not handed back to it.
    const QPoint at = central_->mapFrom(this, event->position().toPoint());
    if (forwarding_ || view_->geometry().contains(at)) {
        event->ignore();
        return;
    }
    forwarding_ = true;
    QCoreApplication::sendEvent(view_->viewport(), event);
    forwarding_ = false;
}

QAction* CTwinplateDlg::Action(int command) const {
    // A lookup with find, since indexing the map would add an empty entry for an unknown command.
    const auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

CImageButton* CTwinplateDlg::ToolButton(int command) const {
    const auto it = buttons_.find(command);
    return it == buttons_.end() ? nullptr : it->second;
}

QWidget* CTwinplateDlg::PanelArea(int id) const {
    for (QWidget* area : panelAreas_)
        if (area->objectName() == QString::number(id)) return area;
    return nullptr;
}

void CTwinplateDlg::UpdateMenu(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) UpdateMenu(action->menu());
        UpdateAction(action);
    }
}

// Goes through the registered commands instead of one menu, so that shortcuts match the present
// state even if no menu was ever opened.
void CTwinplateDlg::UpdateActions() {
    for (const auto& [command, action] : actions_) UpdateAction(action);
}

void CTwinplateDlg::UpdateAction(QAction* action) {
    // Separators and recent file entries carry no command and are left as they are.
    if (!action->data().isValid()) return;
    const bool selected = !view_->Selection().empty();
    CUndoManager* undo = TheUndoManager();
    const int command = action->data().toInt();
    switch (command) {
        case kCommandSave:
            // Save needs both a file name and changes. A new label that was never saved therefore
            // goes through Save As.
            action->setEnabled(!doc_.GetPathName().empty() && doc_.IsModified());
            break;
        case kCommandPrint:
        case kCommandPrinterSetup:
            action->setEnabled(spooler_ != nullptr);
            break;
        case kCommandUndo:
            action->setEnabled(undo != nullptr && undo->CanUndo(&doc_, 1));
            break;
        case kCommandRedo:
            action->setEnabled(undo != nullptr && undo->CanRedo(&doc_, 1));
            break;
        case kCommandCut:
        case kCommandCopy:
        case kCommandClone:
            action->setEnabled(selected);
            break;
        case kCommandPaste:
            // If the clipboard offers no data object, the entry keeps its last state.
            if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
                action->setEnabled(data->hasFormat(kLabelClipboardMime));
            break;
        case kCommandMetric:
            // The units setting is 0 for metric and 1 for standard. An unset value reads as 1
            // here, so a fresh profile shows Standard checked.
            action->setChecked(CTwinplateApp::Profile().GetDword("Units").value_or(1) == 0);
            break;
        case kCommandStandard:
            action->setChecked(CTwinplateApp::Profile().GetDword("Units").value_or(1) == 1);
            break;
        case kCommandMoveToFront:
        case kCommandMoveForward:
            action->setEnabled(selected && !view_->IsFrontMostSelected());
            break;
        case kCommandMoveToBack:
        case kCommandMoveBackward:
            action->setEnabled(selected && !view_->IsBackMostSelected());
            break;
        case kCommandCheckUpdates:
            action->setChecked(CTwinplateApp::Profile().GetDword("CheckUpdates").value_or(1) != 0);
            break;
        default:
            // Tool entries are checked by comparing shapes. Commands that are neither listed above
            // nor tools match nothing here and stay as they are.
            for (const ToolCommand& tool : kToolCommands)
                if (tool.id == command) action->setChecked(tool.shape == TheToolState().currentShape);
            break;
    }
}

// The single entry point for menu entries, shortcuts and tool buttons. Tool ids are tried first
// and return early; the switch handles the rest, and false means that the command is unknown.
bool CTwinplateDlg::OnCommand(int command) {
    for (const ToolCommand& tool : kToolCommands) {
        if (tool.id == command) {
            view_->OnToolCommand(tool.shape);
            UpdateToolButtons();
            // The tool's panel shows now: a button's click comes after the input that last
            // brought the panels up to date.
            UpdatePanels();
            return true;
        }
    }
    switch (command) {
        case kCommandNew:
            OnNew();
            break;
        case kCommandOpen:
            OnOpen();
            break;
        case kCommandSave:
            OnSave();
            break;
        case kCommandSaveAs:
            OnSaveAs();
            break;
        case kCommandSaveAsImage:
            OnSaveAsImage();
            break;
        case kCommandPrint:
            OnPrint();
            break;
        case kCommandPrinterSetup:
            OnPrinterSetup();
            break;
        case kCommandPrinterAlignment: {
            CPrintPos calibration(doc_.GetPrinterName(), prompter_, this);
            // Declared outside the branch because the calibration is given a reference to it and
            // Run comes after the branch. Without a spooler the dialog still runs, but without
            // being set up for printing.
            std::unique_ptr<CupsPrintBackend> backend;
            if (spooler_ != nullptr) {
                backend = std::make_unique<CupsPrintBackend>(*spooler_, printerSettings_->GetOptions());
                calibration.SetPrinting(*view_, doc_, *backend, *spooler_, app_.InstalledData());
            }
            calibration.Run();
            break;
        }
        case kCommandExit:
            close();
            break;
        case kCommandUndo:
            view_->OnUndo();
            // A step undone or redone may have changed the page's background, so the picker's
            // colour is taken from the document again.
            backgroundPanel_->Picker()->SetColour(doc_.GetBackgroundColor());
            break;
        case kCommandRedo:
            view_->OnRedo();
            backgroundPanel_->Picker()->SetColour(doc_.GetBackgroundColor());
            break;
        case kCommandCut:
        case kCommandCopy:
        case kCommandClone:
        case kCommandPaste:
        case kCommandDelete:
            view_->OnCommand(command);
            break;
        case kCommandSelectAll:
            view_->SelectAll();
            break;
        case kCommandMetric:
            SetUnits(0);
            break;
        case kCommandStandard:
            SetUnits(1);
            break;
        case kCommandMoveToFront:
            view_->OnMoveToFront();
            break;
        case kCommandMoveForward:
            view_->OnMoveForward();
            break;
        case kCommandMoveToBack:
            view_->OnMoveToBack();
            break;
        case kCommandMoveBackward:
            view_->OnMoveBackward();
            break;
        case kCommandZoomIn:
            view_->OnZoomCommand(true);
            break;
        case kCommandZoomOut:
            view_->OnZoomCommand(false);
            break;
        case kCommandZoomFull:
            view_->OnZoomToFit();
            break;
        case kCommandGrid:
            view_->OnGrid();
            break;
        case kCommandQuickstart:
            OpenHelpTarget(HelpFilePath(app_.GetBranding().quickstartFile));
            break;
        case kCommandManual:
            OpenHelpTarget(HelpFilePath(app_.GetBranding().manualFile));
            break;
        case kCommandFaq:
            OpenHelpTarget(app_.GetBranding().faqUrl);
            break;
        case kCommandOnlineSupport:
            OpenHelpTarget(app_.GetBranding().vendorSiteUrl);
            break;
        case kCommandCheckUpdates: {
            auto profile = CTwinplateApp::Profile();
            // An unset value counts as 1, so the first use of this entry writes 0 and switches the
            // check off.
            profile.SetDword("CheckUpdates", profile.GetDword("CheckUpdates").value_or(1) != 0 ? 0 : 1);
            break;
        }
        case kCommandAbout:
            OnAbout();
            break;
        default:
            return false;
    }
    // A command from a menu changes the tool or the selection without input in this window.
    UpdateToolButtons();
    UpdatePanels();
    return true;
}

void CTwinplateDlg::Announce(const std::string& path) {
    if (announce) announce(path);
}

// Loads a label and brings the rest of the window in line with it: history, zoom, disc list,
// picker and upper panel. On failure it reports the error and returns false before any of that,
// and the callers then leave the recent list unchanged.
bool CTwinplateDlg::OpenDocument(const std::string& path, bool announceIt) {
    std::string error;
    const auto full = std::filesystem::absolute(path);
    // The selection holds pointers to the document's objects, so it is emptied before loading can
    // replace them. It stays empty if the load fails.
    view_->Selection().clear();
    if (!doc_.OnOpenDocument(full, &error)) {
        prompter_.Ok("Cannot open " + full.string() + ": " + error, kCaption);
        return false;
    }
    view_->OnHistoryCleared();
    view_->documentPath = full.string();
    view_->InitZoom();
    view_->ZoomToFit();
    view_->viewport()->update();
    ReloadDiscPanel();
    ShowPaperInPicker();
    // Cleared after the panels and the picker have been filled, so that a freshly opened label
    // does not count as changed on their account.
    doc_.SetModifiedFlag(false);
    // The loaded label may use the other kind of template, which calls for the other upper panel.
    ChooseUpperPanel();
    if (announceIt) Announce(full.string());
    return true;
}

bool CTwinplateDlg::AskDiscard() {
    // True means go ahead. The question is put only when there are changes to lose.
    return !doc_.IsModified() || prompter_.YesNo(kModifiedErase, kCaption);
}

void CTwinplateDlg::OnNew() {
    if (!AskDiscard()) return;
    // Emptied first, as the objects it points to belong to the areas being reset.
    view_->Selection().clear();
    doc_.ResetAreas();
    if (CUndoManager* undo = TheUndoManager()) undo->Clear(&doc_);
    view_->OnHistoryCleared();
    view_->viewport()->update();
    doc_.SetModifiedFlag(false);
    doc_.OnNewDocument();
    view_->documentPath.clear();
    backgroundPanel_->Picker()->SetColour(RgbRef(255, 255, 255));
    backgroundPanel_->Picker()->fill = FillState{};
}

void CTwinplateDlg::OnOpen() {
    if (!AskDiscard()) return;
    ui::FileRequest request;
    request.caption = "Open";
    request.folder = paths::DocumentsFolder().string();
    request.defaultExtension = ".qlb";
    request.filter = kLabelFilter;
    request.startupView = 2;
    const auto path = prompter_.OpenFile(request);
    if (!path) return;
    // A file enters the recent list only once it has opened, and with its absolute path, so that
    // the entry still works from another working directory.
    if (OpenDocument(*path, true)) AddRecent(std::filesystem::absolute(*path).string());
}

void CTwinplateDlg::OpenRecent(std::string path) {
    while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
    // The list comes from the user's stored settings, so an entry can name anything; other file
    // types are turned away before the question about unsaved changes.
    if (!EndsWithLabelExtension(path)) {
        prompter_.Ok("Unknown file type", kCaption);
        return;
    }
    if (!AskDiscard()) return;
    if (OpenDocument(path, true)) AddRecent(std::filesystem::absolute(path).string());
}

// Shared by Save and Save As. The name is made absolute once and used for the document, the view,
// the recent list and the announcement alike. False means that nothing after the write was done,
// which closeEvent uses to keep the window open.
bool CTwinplateDlg::SaveTo(const std::string& path) {
    std::string error;
    const auto full = std::filesystem::absolute(path);
    if (!doc_.OnSaveDocument(full, &error)) {
        prompter_.Ok("Cannot save " + full.string() + ": " + error, kCaption);
        return false;
    }
    view_->OnHistoryCleared();
    view_->documentPath = full.string();
    AddRecent(full.string());
    Announce(full.string());
    return true;
}

bool CTwinplateDlg::OnSave() {
    if (doc_.GetPathName().empty()) return OnSaveAs();
    return SaveTo(doc_.GetPathName().string());
}

bool CTwinplateDlg::OnSaveAs() {
    ui::FileRequest request;
    request.caption = "Save As";
    request.folder = paths::DocumentsFolder().string();
    // The suggested name is limited to the first 1024 bytes of the path; for a new label it is
    // empty.
    request.fileName = doc_.GetPathName().string().substr(0, 1024);
    request.defaultExtension = ".qlb";
    request.filter = kLabelFilter;
    request.startupView = 2;
    const auto path = prompter_.SaveFile(request);
    return path && SaveTo(*path);
}

void CTwinplateDlg::OnSaveAsImage() {
    ui::FileRequest request;
    request.caption = "Save As Image";
    request.folder = paths::DocumentsFolder().string();
    request.defaultExtension = ".jpg";
    request.filter = kImageFilter;
    request.startupView = 3;
    const auto path = prompter_.SaveFile(request);
    if (!path) return;
    // The view's own resolution is used in both directions, so the picture's size does not depend
    // on the current zoom level.
    const double dpi = view_->LogicalPerInch();
    const QImage image = doc_.RenderToBitmap(dpi, dpi, true, true);
    const CImageEncoder encoder(*path);
    if (encoder.Save(image, *path) != CImageEncoder::Ok)
        prompter_.Ok("Cannot save the picture " + *path, kCaption);
}

void CTwinplateDlg::SetUnits(std::uint32_t units) {
    auto profile = CTwinplateApp::Profile();
    // The second test makes a first choice count: with nothing stored, value_or(0) would equal
    // metric and the setting would never be written.
    if (profile.GetDword("Units").value_or(0) == units && profile.GetDword("Units").has_value()) return;
    profile.SetDword("Units", units);
    ReloadDiscPanel();
    update();
}

std::string CTwinplateDlg::HelpFilePath(const std::string& relative) const {
    // Help files come from the installation only: a path leaving the data folder names none.
    if (relative.empty()) return {};
    const std::filesystem::path base = app_.InstalledData();
    // Normalising resolves the ".." steps before the comparison. "manuals/../../x" ends up beside
    // the data folder, its relative form starts with "..", and the result is empty, which
    // HasHelpTarget treats as no target.
    const std::filesystem::path file = (base / relative).lexically_normal();
    const auto rel = file.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return {};
    return file.string();
}

bool CTwinplateDlg::HasHelpTarget(const std::string& target) const {
    return !target.empty() && appshared::ShellOpenAllowed(target, app_.InstalledData());
}

void CTwinplateDlg::OpenHelpTarget(const std::string& target) {
    // Checked again although the menu was built with the same test, because the file may have gone
    // in the meantime. A leading slash tells a file path from an address and picks the wording of
    // the message.
    if (!HasHelpTarget(target)) {
        // Removed since start-up, or an address that is not a web address.
        const bool file = !target.empty() && target.front() == '/';
        prompter_.Ok("Cannot open " + target +
                         (file ? ": the document is not installed." : ": it is not a web address."),
                     kCaption);
        return;
    }
    if (!appshared::ShellOpen(target))
        prompter_.Ok("Cannot open " + target + ": the desktop has no program that opens it.", kCaption);
}

// Sets both pointers together, so a test of spooler_ alone also covers printerSettings_ in the
// commands below. Until this is called, Print and Printer Setup are disabled.
void CTwinplateDlg::SetPrinting(spooler::Spooler& spooler, CPrinterSettings& settings) {
    spooler_ = &spooler;
    printerSettings_ = &settings;
}

void CTwinplateDlg::OnPrint() {
    if (spooler_ == nullptr) return;
    if (const CTemplateFile* page = doc_.GetTemplate(); page != nullptr && !page->description.empty())
        prompter_.Ok(page->description, kCaption, ui::PromptIcon::Information);
    CMyPrintDialog dialog(doc_, *spooler_, prompter_, this);
    dialog.onProperties = [this, &dialog](const std::string& printer) {
        // The label printer's own settings, or those another printer keeps for itself.
        CPrinterSetupDlg setup(*spooler_, &dialog);
        // Changes to the label printer go into the settings shared with the rest of the window.
        // For another printer a temporary object is loaded and edited, so the shared settings stay
        // as they are.
        if (printer == printerSettings_->GetPrinterName()) {
            printerSettings_->PrinterSetup(setup, printer, &prompter_);
        } else {
            CPrinterSettings other(*spooler_, app_.DataFolder());
            other.Load(printer, false);
            other.PrinterSetup(setup, printer, &prompter_);
        }
    };
    // The dialog's choice is kept: the printer it printed to becomes the label printer.
    struct KeptChoice final : PrintChooser {
        explicit KeptChoice(PrintChooser& dialog) : dialog(dialog) {}
        std::optional<PrintChoice> Choose(const std::string& initialPrinter) override {
            choice = dialog.Choose(initialPrinter);
            return choice;
        }
        PrintChooser& dialog;
        std::optional<PrintChoice> choice;
    } chooser(dialog);
    CupsPrintBackend backend(*spooler_, printerSettings_->GetOptions());
    view_->Print(chooser, backend, prompter_, doc_.GetPrinterName());
    // No choice means that the dialog was cancelled, and an output file means that the label did
    // not go to a printer. Neither changes the label printer.
    if (chooser.choice && chooser.choice->outputFile.empty()) SetLabelPrinter(chooser.choice->printer);
}

void CTwinplateDlg::SetLabelPrinter(const std::string& printer) {
    // Every interactive print dialog sets the label printer: Printer Alignment and the next
    // print start with it, and it is remembered for the next run.
    if (printer.empty() || printer == printerSettings_->GetPrinterName()) return;
    // Its kept options when it had been set up before, else its queue's defaults. The dialog
    // listed it, so it is taken even when the spooler cannot describe it now.
    if (printerSettings_->Load(printer, false) != 0 || printerSettings_->GetPrinterName() != printer)
        printerSettings_->SetPrinter(printer, {});
    printerSettings_->Remember();
    doc_.SetPrinterName(printer);
    ReloadDiscPanel();
}

void CTwinplateDlg::OnPrinterSetup() {
    if (spooler_ == nullptr) return;
    CPrinterSetupDlg setup(*spooler_, this);
    // A false result leaves the document's printer and the disc list unchanged.
    if (printerSettings_->PrinterSetup(setup, "", &prompter_)) {
        doc_.SetPrinterName(printerSettings_->GetPrinterName());
        ReloadDiscPanel();
    }
}

void CTwinplateDlg::OnAbout() {
    const Branding& branding = app_.GetBranding();
    appshared::CAboutDlg about(
        appshared::AboutBoxConfig::Designer(QString::fromStdString(branding.vendorName),
                                            QString::fromStdString(branding.vendorSite),
                                            QString::fromStdString(branding.logoUrl), app_.Version(), 346),
        this);
    about.exec();
}

// Reads File1, File2 and so on up to kRecentCount, newest first. Missing and empty values are
// skipped, so a gap in the settings does not show up as an empty entry.
std::vector<std::string> CTwinplateDlg::RecentFiles() const {
    std::vector<std::string> files;
    const auto key = RecentKey();
    for (int i = 1; i <= kRecentCount; ++i)
        if (auto value = key.GetString("File" + std::to_string(i)); value && !value->empty())
            files.push_back(*value);
    return files;
}

void CTwinplateDlg::AddRecent(const std::string& path) {
    std::vector<std::string> files = RecentFiles();
    // Removing the path before putting it in front keeps it from appearing twice: adding b to a,
    // b, c gives b, a, c. The comparison is exact, which is why callers pass absolute paths.
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    if (files.size() > kRecentCount) files.resize(kRecentCount);
    auto key = RecentKey();
    for (std::size_t i = 0; i < files.size(); ++i) key.SetString("File" + std::to_string(i + 1), files[i]);
    RebuildRecentMenu();
}

void CTwinplateDlg::RebuildRecentMenu() {
    for (QAction* action : recentActions_) {
        fileMenu_->removeAction(action);
        // Deleted later, not at once: choosing a recent file leads through OpenRecent and
        // AddRecent to this point while that very action is still emitting its signal.
        action->deleteLater();
    }
    recentActions_.clear();
    int number = 1;
    for (const std::string& file : RecentFiles()) {
        auto* action =
            new QAction(QString("&%1 %2").arg(number++).arg(QString::fromStdString(file)), fileMenu_);
        // The path is captured by value, as the list it comes from is gone when the entry is
        // chosen.
        connect(action, &QAction::triggered, this, [this, file] { OpenRecent(file); });
        // Inserting each entry in front of the fixed separator keeps them in list order, with the
        // newest on top.
        fileMenu_->insertAction(recentAnchor_, action);
        recentActions_.push_back(action);
    }
}

// Closing can take two rounds. The first asks about unsaved changes; if the update check is still
// busy the event is refused, and closeAnswered_ keeps the later close from asking again.
void CTwinplateDlg::closeEvent(QCloseEvent* event) {
    if (!closeAnswered_ && doc_.IsModified()) {
        const ui::PromptAnswer answer = prompter_.YesNoCancel(kModifiedExit, kCaption);
        // A cancelled or failed save keeps the window: the changes would be lost otherwise.
        if (answer == ui::PromptAnswer::Cancel || (answer == ui::PromptAnswer::Yes && !OnSaveAs())) {
            event->ignore();
            return;
        }
    }
    // The update thread may still be checking or downloading: the window waits for it behind
    // a status box, then closes without asking again.
    if (!updateFinished_ && WaitForUpdateCheck()) {
        closeAnswered_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace brisquel::designer
