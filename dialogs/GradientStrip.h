#pragma once

#include "dialogs/ToolWindow.h"

#include <QFont>

class BarPlacement;
class CShadeButton;
class FrameWindows;
class QCheckBox;
class ToolState;

// The gradient tool's strip: the pattern (linear or mirrored about the baseline's middle)
// and the colours (the foreground alone, or foreground and background) that the
// document's gradient fill reads from the frame when the drag ends. The gradient command
// shows and hides it; every tool selection hides it.
class CDlg_GradientBucket : public CToolWindow {
    Q_OBJECT
public:
    // Made hidden; the frame's two fields start at linear and both colours.
    // The roles of the frame it uses.
    struct Roles {
        ToolState& tools;
        const BarPlacement& placement;
        FrameWindows& windows;
    };
    CDlg_GradientBucket(const Roles& roles, const QFont& uiFont, QWidget* owner);

    // The check boxes act as a pair of radio buttons, and the pushed pattern button shows
    // the pattern.
    virtual void OnColorsForeground();
    virtual void OnColorsBoth();
    virtual void OnKindMirrored();
    virtual void OnKindLinear();
    // "닫기", also Enter: no tool, and the tool reset hides the strip.
    void OnBnClickedClose();
    void OnOK() override { OnBnClickedClose(); }

    CShadeButton* MirroredButton() const { return m_btnMirrored; }
    CShadeButton* LinearButton() const { return m_btnLinear; }
    CShadeButton* CloseButton() const { return m_btnClose; }
    QCheckBox* BothBox() const { return m_chkBoth; }
    QCheckBox* ForegroundBox() const { return m_chkForeground; }

private:
    void OnInitDialog();

    ToolState& m_tools;
    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    QFont m_fontUI;
    CShadeButton* m_btnMirrored = nullptr;
    CShadeButton* m_btnLinear = nullptr;
    CShadeButton* m_btnClose = nullptr;
    QCheckBox* m_chkBoth = nullptr;
    QCheckBox* m_chkForeground = nullptr;
};
