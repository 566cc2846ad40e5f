#pragma once

#include "dialogs/ToolWindow.h"
#include "dialogs/ToolWindowParts.h"

#include <QFont>

class BarPlacement;
class CShadeButton;
class FrameWindows;

// The path tool's strip: the tools that make a path of anchor points and move, add and
// remove its points, and the buttons that turn the closed path into a selection or stroke
// it. Each button only starts an operation of the active document, which owns the path;
// while the strip is up the frame accepts only the path tools, polygon selection and zoom.
class CDlg_AnchorLine : public CToolWindow {
    Q_OBJECT
public:
    CDlg_AnchorLine(const BarPlacement& placement, FrameWindows& windows, const QFont& uiFont,
                    QWidget* owner);

    void OnMakePath();
    void OnEditPoint();
    void OnAddPoint();
    void OnRemovePoint();
    void OnPathToSelection();
    void OnStrokePath();
    void OnClosePath();

    // button: the position in the frame's path tool list; a tool without a button of its
    // own here is ignored.
    void SetToolButtonIcon(int button, int icon) override;

    // The button of an ID, or null.
    CShadeButton* Button(int id) const;
    // The picture a tool button was last given, 0 for none or another button.
    int IconNumber(int id) const;

private:
    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    ToolButtonIcons m_icons;
};
