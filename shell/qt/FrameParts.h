#pragma once

#include "document/DialogServices.h"
#include "document/DocumentFrame.h"
#include "platform/Clipboard.h"
#include "platform/Prompter.h"
#include "shell/BarPlacement.h"
#include "shell/ScanSource.h"
#include "shell/ToolRules.h"
#include "shell/qt/UiResources.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDocManager;
class CMainFrame;
class CVemoDoc;
class CommandActions;
class DlgBar_Thrs;
class QMdiArea;
class QWidget;

// The windows of the dialogs and of the movie maker that the main frame makes once at
// start-up, hidden, and then only shows, hides and moves. The dialogs layer and the movie
// layer provide them; tests use plain widgets.
enum class PanelKind {
    Layer,    // layer and history panel
    OneClick, // the one-click photo panel
    Gradient,
    FreeTransform,
    Rotate,
    FaceTrans, // stretch and squeeze
    Path,
    RedEye,
    Brush,
    MoviePlayer,
    MovieMaker,
    ColourRange,
};

// A panel whose buttons show the command just chosen pushed (the one-click panel): the
// frame's tool selection pushes one, its reset of the tool buttons releases them all.
class CommandButtonPanel {
public:
    virtual ~CommandButtonPanel() = default;
    virtual void ShowCommandPushed(int commandId) = 0;
    virtual void ReleaseCommandButtons() = 0;
};

// What the main window is to the windows it owns, besides the documents' roles and its
// resources: its command route and menus, its documents and workspace, its title, its
// dialog bar and the places it keeps for its panels.
class PanelHost {
public:
    virtual ~PanelHost() = default;
    // Runs id through the route; false when nobody handles it or it is disabled.
    virtual bool ExecuteCommand(int id) = 0;
    // The actions made from the menu tables (null before the frame's window exists).
    virtual CommandActions* Actions() const = 0;
    // Whether selecting commandId as the tool would be accepted now; changes nothing.
    virtual bool WouldAcceptTool(int commandId) const = 0;
    virtual CDocManager& Documents() = 0;
    virtual QMdiArea& GetMdiArea() = 0;
    // The window title without the active document's.
    virtual QString FrameTitle() const = 0;
    virtual void SetFrameTitle(const QString& title) = 0;
    // The dialog bar's window rectangle in screen coordinates (empty without a bar).
    virtual Rect DialogBarRect() const = 0;
    // The frame's own dialog bar; null when the parts brought another.
    virtual DlgBar_Thrs* GetDlgBar() const = 0;
    // Hides the shown movie maker and its player, or shows them both.
    virtual void OnToggleMoviePanels() = 0;
    // Where the one-click panel stood when last seen; it opens there again.
    virtual void RememberOneClickPlace(const Rect& place) = 0;

    // Top-level window rectangles in screen coordinates.
    static Rect WindowRect(const QWidget* window);
    static void PlaceWindow(QWidget* window, const Rect& rect);
};

// The main window's parts a panel is made with: the roles it lends the documents (each
// panel keeps those it uses), the resources it lends the dialogs, and itself as the
// windows' host.
struct PanelRoles {
    DocumentFrame roles;
    BarPlacement& placement; // where the bar and the panels stand
    UiResources& ui;
    PanelHost& host;
};

class FramePanels {
public:
    virtual ~FramePanels() = default;
    // A hidden top-level tool window owned by the frame's window. The layer panel's widget
    // also implements LayerPanel, the movie maker's MovieMakerWindow.
    virtual QWidget* CreatePanel(PanelKind kind, const PanelRoles& frame) = 0;
    // The icon of a tool button on a panel (stretch and squeeze, path, red eye).
    virtual void SetPanelButtonIcon(ToolButtonGroup group, int button, int icon) = 0;
    // The movie maker applies its frame-size choice to the frame's movie size and places
    // itself and the player.
    virtual void ApplyMovieFrameSize(const PanelRoles& frame) = 0;
    // The settings dialog; true on OK (it has written the frame's fields).
    virtual bool RunSettingsDialog(const PanelRoles& frame) = 0;
    // The print preview of the picture written to bitmapPath.
    virtual void RunPrintPreview(const PanelRoles& frame, const std::u16string& bitmapPath) = 0;
    // The screen-capture dialog: the captured area, or a null image on Cancel.
    virtual QImage RunScreenCapture(const PanelRoles& frame) = 0;
};

// The dialog bar in its top-only toolbar: tool buttons, colour swatches, progress bar.
class DialogBar {
public:
    virtual ~DialogBar() = default;
    // The bar's fixed-size widget.
    virtual QWidget* Widget() = 0;
    // Button position within ToolButtons(ToolButtonGroup::DialogBar).
    virtual void SetToolButtonIcon(int button, int icon) = 0;
    // Repaints the foreground or the background swatch with colour.
    virtual void SetSwatchColour(int swatchId, ColorRef colour) = 0;
    virtual ProgressSink* Progress() = 0;
    // A long work runs: the bar shows it from its start.
    virtual void ShowWorking(bool /*working*/) {}
};

// The dialog services as the main frame keeps them: once made, the frame lends them its
// user-interface resources and the place of its bars, by which the dialogs stand.
class FrameDialogServices : public DialogServices {
public:
    virtual void LendUiResources(UiResources& /*ui*/) {}
    virtual void LendPlacement(BarPlacement& /*placement*/) {}
};

// The file dialogs of the application's commands.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Open: the chosen files in order, empty on Cancel. Browser kind 1 is the
    // thumbnail browser, otherwise the standard dialog.
    virtual std::vector<std::u16string> ChooseFilesToOpen(const PanelRoles& frame,
                                                          int browserKind) = 0;
    virtual std::optional<FrameResources::SaveChoice>
    ChooseSaveName(const PanelRoles& frame, const std::u16string& defaultName, int formatType,
                   bool replace) = 0;
    // The new-image dialog: true on OK with the frame's new-image fields written.
    virtual bool RunNewImageDialog(const PanelRoles& frame) = 0;
    // A colour dialog seeded with colour; nothing on Cancel.
    virtual std::optional<ColorRef> ChooseColour(const PanelRoles& frame, ColorRef colour) = 0;
};

// Asked first at start-up with the program's version number: answer(true) goes on,
// answer(false) ends the program before any window is made. It may answer later (a network
// check); start-up goes on from its answer.
class UpdateHook {
public:
    virtual ~UpdateHook() = default;
    virtual void CheckAtStartup(int version, std::function<void(bool goOn)> answer) = 0;
};

// Makes the canvas view of a document inside its child frame. The widget also implements
// DocumentView; the document manager adds it to the document's views and removes it when
// the child frame goes.
using ViewFactory = std::function<QWidget*(CMainFrame& frame, CVemoDoc& doc, QWidget* parent)>;

// The frame's collaborators. The panels, the dialogs, the scanner and the view factory are
// always given (the program's, or a test's fakes); the file dialogs, the prompter and the
// clipboard default to the system's (FillMissingParts).
struct FrameParts {
    std::unique_ptr<FramePanels> panels;
    std::unique_ptr<DialogBar> dialogBar;
    std::unique_ptr<FrameDialogServices> dialogs;
    std::unique_ptr<ScanSource> scanner;
    std::unique_ptr<FileDialogs> fileDialogs;
    std::unique_ptr<Prompter> prompter;
    std::unique_ptr<Clipboard> clipboard;
    ViewFactory viewFactory;
};
