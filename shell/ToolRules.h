#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Which tool commands the frame accepts while a tool panel is open, and what choosing one
// does to the panels and the tool buttons. The main frame applies the result to its
// widgets; nothing here touches a window.

namespace ToolId {
inline constexpr int kRectSelection = 1342;
inline constexpr int kMagicWand = 1344;
inline constexpr int kPolygonSelection = 1345;
inline constexpr int kBrush = 1347;
inline constexpr int kFill = 1352;
inline constexpr int kWaterDrop = 1354;
inline constexpr int kEraser = 1355;
inline constexpr int kLine = 1356;
inline constexpr int kText = 1382;
inline constexpr int kFreeRotation = 1415;
inline constexpr int kZoomIn = 1420;
inline constexpr int kZoomOut = 1421;
inline constexpr int kFlatten = 1500;
inline constexpr int kPath = 1509;
inline constexpr int kMove = 1570;
inline constexpr int kColourPick = 2097;
inline constexpr int kFreeTransformFirst = 4250;
inline constexpr int kFreeTransformDistort = 4251;
inline constexpr int kFreeTransformLast = 4252;
inline constexpr int kHistoryBrush = 4660;
inline constexpr int kEllipseSelection = 4812;
inline constexpr int kMakePath = 5615;
inline constexpr int kMovePathPoint = 5616;
inline constexpr int kAddPathPoint = 5620;
inline constexpr int kRemovePathPoint = 5621;
inline constexpr int kPathNoMouse = 5622;
} // namespace ToolId

// A tool button: the command it stands for (0 when it has none of its own) and its icon
// resources. renewPressedIcon: the frame sets the pressed icon again on every message.
struct ToolButton {
    int commandId = 0;
    int normalIcon = 0;
    int pressedIcon = 0; // 0: the button keeps its normal icon when chosen
    bool renewPressedIcon = false;
};

enum class ToolButtonGroup : uint8_t { DialogBar, PathPanel, StretchPanel, RedEyePanel };

// The buttons of a group in their order on screen.
std::span<const ToolButton> ToolButtons(ToolButtonGroup group);
// The position of commandId's button in the group, or -1.
int FindToolButton(ToolButtonGroup group, int commandId);

// The panels that take part in tool selection; true while the panel exists and is shown.
struct ToolPanels {
    bool path = false;
    bool freeTransform = false;
    bool gradient = false;
    bool rotation = false;
    bool stretch = false; // stretch and squeeze
    bool redEye = false;
    friend bool operator==(const ToolPanels&, const ToolPanels&) = default;
};

struct ButtonIcon {
    ToolButtonGroup group = ToolButtonGroup::DialogBar;
    int button = 0; // position in ToolButtons(group)
    int icon = 0;
    friend bool operator==(const ButtonIcon&, const ButtonIcon&) = default;
};

// What the frame does for one SelectTool or ResetToolButtons, in this order: restore the
// active document's current layer from its committed snapshot once for each of
// restoreForFreeTransform and restoreForRotation (this drops the panel's preview), hide the
// panels marked in hide, set the icons in order (each button redrawn at once), and give
// the keyboard focus to the active view when focusActiveView.
struct ToolChange {
    bool accepted = false;
    bool restoreForFreeTransform = false;
    bool restoreForRotation = false;
    ToolPanels hide;
    std::vector<ButtonIcon> icons;
    bool focusActiveView = false;
};

// While the path panel is up only the path tools, polygon selection and zooming are
// accepted; while the free-transform panel is up only its three tools. A refusal changes
// nothing. The flatten command (1500) only needs the checks. The caller sets the current
// tool after an accepted choice.
ToolChange SelectTool(int commandId, const ToolPanels& panels);

// Puts every tool button back to its normal icon and closes the panels that belong to the
// previous tool; the path panel stays for zooming and its own tools. Pass the current tool
// for the frame's "-1".
ToolChange ResetToolButtons(int commandId, const ToolPanels& panels);

// The panels after the frame has carried out change.
ToolPanels PanelsAfter(const ToolPanels& panels, const ToolChange& change);
