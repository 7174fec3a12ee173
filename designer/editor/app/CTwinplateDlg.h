#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "designer/document/DrawDoc.h"
#include "designer/editor/app/CSubFormGroup.h"
#include "platform/ui/Prompter.h"

class QAction;
class QMenu;

namespace brisquel::spooler {
class Spooler;
}

namespace brisquel::appshared {
class CMessageDlg;
class UpdateCheck;
}  // namespace brisquel::appshared

namespace brisquel::designer {

class CImageButton;
class CPrinterSettings;
class CSubForm1_1;
class CSubForm1_2;
class CSubForm2_1;
class CSubForm2_2;
class CNetworkView;
class CPropertyPanels;
class CTwinplateApp;

// The designer's main window: the editing view over the view area, the tool buttons on the
// left, the three side-panel areas on the right, the menus and every command. Each label that
// opens or saves is announced on standard output (the job manager takes that line as the job's
// label file). User-interface thread only.
class CTwinplateDlg : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 566;
    // The side panel areas and the tool-button columns, pixels: wide enough for the panels
    // and the buttons' captions in the application's font.
    static int PanelWidth();
    static int ToolColumnWidth();
    static constexpr int kRecentCount = 4;

    // The templates are the window's to change: the template button switches their print flags.
    CTwinplateDlg(CTwinplateApp& app, std::vector<CTemplateFile>& templates, ui::Prompter& prompter,
                  const std::string& printer, QWidget* parent = nullptr);
    ~CTwinplateDlg() override;

    CDrawDoc& Document() { return doc_; }
    CNetworkView& View() { return *view_; }
    // Opens a label. `announce` writes its full path to standard output when it opened; a
    // failed open leaves the document and its path as they were.
    bool OpenDocument(const std::string& path, bool announce);
    // Runs one command by id; false when no handler serves it.
    bool OnCommand(int command);
    // A recent-files entry (also a second start handing its label over).
    void OpenRecent(std::string path);

    // Applies every update rule of a menu's items (done when the menu is about to show).
    void UpdateMenu(QMenu* menu);
    // Applies the update rules of every command (done before a key is matched against the
    // shortcuts).
    void UpdateActions();
    QAction* Action(int command) const;
    CImageButton* ToolButton(int command) const;
    QWidget* PanelArea(int id) const;
    std::vector<std::string> RecentFiles() const;

    // The side panel groups (upper: disc or template panel; lower: background settings or
    // adjustment; object: line or text panel) and the panels the two page groups show when
    // no object is selected and the selection or zoom tool is current.
    CSubFormGroup& UpperGroup() { return upper_; }
    CSubFormGroup& LowerGroup() { return lower_; }
    CSubFormGroup& ObjectGroup() { return object_; }
    int upperPanel = 0;  // 0 disc panel, 1 template panel
    int lowerPanel = 0;  // 0 settings, 1 adjustment
    // Shows the panels that fit the selection and the current tool.
    void UpdatePanels();
    // The upper group's panel for the current template: the disc panel for a disc printer, the
    // template panel (its area list refilled) for a sheet.
    void ChooseUpperPanel();
    CSubForm1_1& DiscPanel() { return *discPanel_; }
    CSubForm1_2& TemplatePanel() { return *templatePanel_; }
    CSubForm2_1& BackgroundPanel() { return *backgroundPanel_; }
    CSubForm2_2& AdjustPanel() { return *adjustPanel_; }

    // The label printer and the spooler behind Print and Printer Setup (both stay unavailable
    // until set); they outlive the window.
    void SetPrinting(spooler::Spooler& spooler, CPrinterSettings& settings);

    // Starts the update thread when "CheckUpdates" is set; false when it is not.
    bool StartUpdateCheck();
    bool UpdateCheckRunning() const;

    // Where the announcements go; standard output unless a test replaces it.
    std::function<void(const std::string&)> announce;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void UpdateAction(QAction* action);
    void BuildPanels();
    // Closing with the update thread still running: shows the status box and closes again once
    // the thread has ended. False when nothing had to be waited for.
    bool WaitForUpdateCheck();
    void ReloadDiscPanel();
    void ShowPaperInPicker();
    bool InSidePanel(const QWidget* widget) const;
    bool RouteKey(QWidget* target, QKeyEvent* event);
    void BuildToolButtons();
    void PlaceControls();
    void UpdateToolButtons();
    void RebuildRecentMenu();
    void AddRecent(const std::string& path);

    bool AskDiscard();
    void OnNew();
    void OnOpen();
    bool OnSave();
    bool OnSaveAs();
    void OnSaveAsImage();
    void SetUnits(std::uint32_t units);
    // A help file's full path below the installed data; empty when the name leaves it.
    std::string HelpFilePath(const std::string& relative) const;
    // Whether a help item's document is installed or its web address is set.
    bool HasHelpTarget(const std::string& target) const;
    // Opens a help document or address; a failure says why.
    void OpenHelpTarget(const std::string& target);
    void OnAbout();
    void OnPrint();
    void OnPrinterSetup();
    void SetLabelPrinter(const std::string& printer);
    void UpdateTitle();
    bool SaveTo(const std::string& path);
    void Announce(const std::string& path);

    CTwinplateApp& app_;
    spooler::Spooler* spooler_ = nullptr;
    CPrinterSettings* printerSettings_ = nullptr;
    ui::Prompter& prompter_;
    CDrawDoc doc_;
    CNetworkView* view_ = nullptr;
    std::unique_ptr<CPropertyPanels> objectPanels_;  // the line and text panels of object_
    QWidget* central_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QAction* recentAnchor_ = nullptr;
    std::vector<QAction*> recentActions_;
    std::map<int, QAction*> actions_;
    std::map<int, CImageButton*> buttons_;
    std::array<QWidget*, 3> panelAreas_{};  // 1181 upper, 1179 lower, 1183 object
    CSubFormGroup upper_;
    CSubFormGroup lower_;
    CSubFormGroup object_;
    CSubForm1_1* discPanel_ = nullptr;
    CSubForm1_2* templatePanel_ = nullptr;
    CSubForm2_1* backgroundPanel_ = nullptr;
    CSubForm2_2* adjustPanel_ = nullptr;
    bool ctrlHeld_ = false;
    bool forwarding_ = false;
    std::unique_ptr<appshared::UpdateCheck> updateCheck_;
    std::unique_ptr<appshared::CMessageDlg> updateStatus_;
    bool updateFinished_ = false;  // the close that follows the wait asks nothing again
    bool closeAnswered_ = false;   // a key or wheel event on its way to the view
};

}  // namespace brisquel::designer
