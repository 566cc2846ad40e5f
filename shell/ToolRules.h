#pragma once

#include "res/CommandIds.h"

#include <cstdint>
#include <span>
#include <vector>

// Which tool commands the frame accepts while a tool panel is open, and what choosing one
// does to the panels and the tool buttons. The main frame applies the result to its
// widgets; nothing here touches a window.

namespace ToolId {
inline constexpr int kRectSelection = Cmd::kRectSelection;
inline constexpr int kMagicWand = Cmd::kMagicWand;
inline constexpr int kPolygonSelection = Cmd::kPolygonSelection;
inline constexpr int kBrush = Cmd::kBrush;
inline constexpr int kFill = Cmd::kFill;
inline constexpr int kWaterDrop = Cmd::kWaterDrop;
inline constexpr int kEraser = Cmd::kEraser;
inline constexpr int kLine = Cmd::kLine;
inline constexpr int kText = Cmd::kText;
inline constexpr int kFreeRotation = Cmd::kFreeRotation;
inline constexpr int kZoomIn = Cmd::kZoomIn;
inline constexpr int kZoomOut = Cmd::kZoomOut;
inline constexpr int kFlatten = Cmd::kFlattenImage;
inline constexpr int kPath = Cmd::kPath;
inline constexpr int kMove = Cmd::kMove;
inline constexpr int kColourPick = Cmd::kColourPick;
inline constexpr int kFreeTransformFirst = Cmd::kFreeTransformSize;
inline constexpr int kFreeTransformDistort = Cmd::kFreeTransformDistort;
inline constexpr int kFreeTransformLast = Cmd::kFreeTransformPerspective;
inline constexpr int kHistoryBrush = Cmd::kHistoryBrush;
inline constexpr int kEllipseSelection = Cmd::kEllipseSelection;
inline constexpr int kMakePath = Cmd::kMakePath;
inline constexpr int kMovePathPoint = Cmd::kMovePathPoint;
inline constexpr int kAddPathPoint = Cmd::kAddPathPoint;
inline constexpr int kRemovePathPoint = Cmd::kRemovePathPoint;
inline constexpr int kPathNoMouse = Cmd::kPathNoMouse;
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
    // The panels' command buttons: all released first, then pushCommand's (0: none) pushed
    // where a shown panel has one.
    bool releaseCommandButtons = false;
    int pushCommand = 0;
    bool focusActiveView = false;
};

// While the path panel is up only the path tools, polygon selection and zooming are
// accepted; while the free-transform panel is up only its three tools. A refusal changes
// nothing. The flatten command only needs the checks. The caller sets the current
// tool after an accepted choice.
ToolChange SelectTool(int commandId, const ToolPanels& panels);

// Puts every tool button back to its normal icon and closes the panels that belong to the
// previous tool; the path panel stays for zooming and its own tools. Pass the current tool
// for the frame's "-1".
ToolChange ResetToolButtons(int commandId, const ToolPanels& panels);

// The panels after the frame has carried out change.
ToolPanels PanelsAfter(const ToolPanels& panels, const ToolChange& change);
