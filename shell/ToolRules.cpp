/*
 * Decides whether a tool command is accepted while panels are open, and lists what the frame must
 * then do. SelectTool checks the command against the open panels, takes the basic change from
 * ResetToolButtons and adds the pressed icons of the chosen tool. Both use PanelsAfter to learn
 * which panels remain, so that a panel about to close gets no icon changes. The functions keep no
 * state: the panels come in as arguments and the result goes out as a ToolChange.
 */
#include "shell/ToolRules.h"

#include "res/ResourceIds.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

using namespace ToolId;

// The index in this table is the button position stored in ButtonIcon, so the order must match the
// bar on screen. kZoomOut has no entry, so choosing it leaves every button here normal.
constexpr std::array<ToolButton, 17> kDialogBarButtons{{
    {kRectSelection, Icon::kRectSelection, Icon::kRectSelectionDown, true},
    {kPolygonSelection, Icon::kPolygonSelection, Icon::kPolygonSelectionDown, true},
    {kEllipseSelection, Icon::kEllipseSelection, Icon::kEllipseSelectionDown, true},
    {kMagicWand, Icon::kMagicWand, Icon::kMagicWandDown, true},
    {kMove, Icon::kMove, Icon::kMoveDown, true},
    {kFreeRotation, Icon::kFreeRotation, Icon::kFreeRotationDown, false},
    {kFreeTransformDistort, Icon::kFreeTransformDistort, Icon::kFreeTransformDistortDown, false},
    {kLine, Icon::kLine, Icon::kLineDown, true},
    {kBrush, Icon::kBrush, Icon::kBrushDown, true},
    {kFill, Icon::kFill, Icon::kFillDown, true},
    {kWaterDrop, Icon::kWaterDrop, Icon::kWaterDropDown, true},
    {kEraser, Icon::kEraser, Icon::kEraserDown, true},
    {kText, Icon::kText, Icon::kTextDown, true},
    {kZoomIn, Icon::kZoomIn, Icon::kZoomInDown, false},
    {kColourPick, Icon::kColourPick, Icon::kColourPickDown, true},
    {kHistoryBrush, Icon::kHistoryBrush, Icon::kHistoryBrushDown, true},
    {kPath, Icon::kPath, 0, false},
}};

constexpr std::array<ToolButton, 5> kPathPanelButtons{{
    {kMakePath, Icon::kMakePath, Icon::kMakePathDown, false},
    {kMovePathPoint, Icon::kMovePathPoint, Icon::kMovePathPointDown, false},
    {kAddPathPoint, Icon::kAddPathPoint, Icon::kAddPathPointDown, false},
    {kRemovePathPoint, Icon::kRemovePathPoint, Icon::kRemovePathPointDown, false},
    {kPathNoMouse, Icon::kPathNoMouse, Icon::kPathNoMouseDown, false},
}};

// The rectangle selection, then two buttons of the panel's own.
constexpr std::array<ToolButton, 3> kStretchPanelButtons{{
    {kRectSelection, Icon::kRectSelection, Icon::kRectSelectionDown, false},
    {0, Icon::kStretchSqueeze, 0, false},
    {0, Icon::kStretchPanelButton3, 0, false},
}};

// The ellipse command also has a button in the dialog bar; SelectTool presses both while this
// panel is shown.
constexpr std::array<ToolButton, 1> kRedEyePanelButtons{{
    {kEllipseSelection, Icon::kEllipseSelection, Icon::kEllipseSelectionDown, false},
}};

bool isOneOf(int id, std::initializer_list<int> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Must name the same commands as kPathPanelButtons: a button missing here would be refused by
// SelectTool while the path panel is open.
bool isPathPanelTool(int id) {
    return isOneOf(id, {kMakePath, kMovePathPoint, kAddPathPoint, kRemovePathPoint, kPathNoMouse});
}

// Polygon selection passes the path panel's check but still closes the panel.
bool keepsPathPanel(int id) {
    return id == kZoomIn || id == kZoomOut || isPathPanelTool(id);
}

void setNormalIcons(ToolButtonGroup group, std::vector<ButtonIcon>& icons) {
    const auto buttons = ToolButtons(group);
    for (size_t i = 0; i < buttons.size(); ++i)
        icons.push_back({group, static_cast<int>(i), buttons[i].normalIcon});
}

// Has to run after setNormalIcons for the same group. The frame sets the icons in order, so the
// later entry for the same button wins. A command without a button in the group, or a button
// without a pressed icon, adds nothing.
void setPressedIcon(ToolButtonGroup group, int commandId, std::vector<ButtonIcon>& icons) {
    const int button = FindToolButton(group, commandId);
    if (button < 0) return;
    const int icon = ToolButtons(group)[static_cast<size_t>(button)].pressedIcon;
    if (icon != 0) icons.push_back({group, button, icon});
}

} // namespace

std::span<const ToolButton> ToolButtons(ToolButtonGroup group) {
    switch (group) {
    case ToolButtonGroup::DialogBar:
        return kDialogBarButtons;
    case ToolButtonGroup::PathPanel:
        return kPathPanelButtons;
    case ToolButtonGroup::StretchPanel:
        return kStretchPanelButtons;
    case ToolButtonGroup::RedEyePanel:
        return kRedEyePanelButtons;
    }
    // Reached only for a value outside the enumerators; the empty span makes the loops over it do
    // nothing.
    return {};
}

int FindToolButton(ToolButtonGroup group, int commandId) {
    // Two stretch panel buttons carry 0 for "no command"; without this test a search for 0 would
    // find the first of them.
    if (commandId == 0) return -1;
    const auto buttons = ToolButtons(group);
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].commandId == commandId) return static_cast<int>(i);
    return -1;
}

ToolChange ResetToolButtons(int commandId, const ToolPanels& panels) {
    ToolChange change;
    change.accepted = true;
    // The stretch and red-eye panels are never marked in hide, so they stay open through a tool
    // change.
    change.hide.path = panels.path && !keepsPathPanel(commandId);
    change.hide.gradient = panels.gradient;
    // Hiding either of these panels always goes with a restore of the layer, so the two flags are
    // set together.
    change.restoreForFreeTransform = change.hide.freeTransform = panels.freeTransform;
    change.restoreForRotation = change.hide.rotation = panels.rotation;

    setNormalIcons(ToolButtonGroup::DialogBar, change.icons);
    change.releaseCommandButtons = true;
    const ToolPanels after = PanelsAfter(panels, change);
    if (after.stretch) setNormalIcons(ToolButtonGroup::StretchPanel, change.icons);
    if (after.path) setNormalIcons(ToolButtonGroup::PathPanel, change.icons);
    if (after.redEye) setNormalIcons(ToolButtonGroup::RedEyePanel, change.icons);
    return change;
}

ToolChange SelectTool(int commandId, const ToolPanels& panels) {
    // Polygon selection is let through here, but ResetToolButtons then hides the path panel
    // because keepsPathPanel is false for it.
    if (panels.path && !(commandId == kPolygonSelection || keepsPathPanel(commandId))) return {};
    // A range test, so the free-transform commands must keep consecutive ids with nothing else
    // between them. An accepted one still closes the open panel and restores the layer through
    // ResetToolButtons.
    if (panels.freeTransform && (commandId < kFreeTransformFirst || commandId > kFreeTransformLast))
        return {};
    // Comes after the panel checks so that an open path panel still refuses it; once accepted, it
    // leaves panels, icons and focus alone.
    if (commandId == kFlatten) {
        ToolChange checkedOnly;
        checkedOnly.accepted = true;
        return checkedOnly;
    }

    ToolChange change = ResetToolButtons(commandId, panels);
    const ToolPanels after = PanelsAfter(panels, change);
    // With no panel open, kBrush gives the 17 normal icons followed by the pressed one for button
    // 8, 18 entries in all.
    setPressedIcon(ToolButtonGroup::DialogBar, commandId, change.icons);
    if (after.stretch && commandId == kRectSelection)
        setPressedIcon(ToolButtonGroup::StretchPanel, commandId, change.icons);
    if (after.path && isPathPanelTool(commandId))
        setPressedIcon(ToolButtonGroup::PathPanel, commandId, change.icons);
    if (after.redEye && commandId == kEllipseSelection)
        setPressedIcon(ToolButtonGroup::RedEyePanel, commandId, change.icons);
    change.pushCommand = commandId;
    change.focusActiveView = true;
    return change;
}

// A panel can only go from shown to hidden here; marking one that is not shown has no effect.
ToolPanels PanelsAfter(const ToolPanels& panels, const ToolChange& change) {
    ToolPanels after = panels;
    after.path = panels.path && !change.hide.path;
    after.freeTransform = panels.freeTransform && !change.hide.freeTransform;
    after.gradient = panels.gradient && !change.hide.gradient;
    after.rotation = panels.rotation && !change.hide.rotation;
    after.stretch = panels.stretch && !change.hide.stretch;
    after.redEye = panels.redEye && !change.hide.redEye;
    return after;
}
