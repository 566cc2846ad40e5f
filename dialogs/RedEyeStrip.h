#pragma once

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindow.h"
#include "dialogs/ToolWindowParts.h"

#include <QFont>

class BarPlacement;
class CShadeButton;
class FrameResources;
class FrameWindows;
class LongWork;
class QLineEdit;

// The red-eye removal's strip: a circle selection round the pupil, a strength of 0 to 10,
// the convert button that records "적안 제거", and start image, which undoes the newest
// step. The red-eye command shows and hides it; it is never the current tool.
class Dlg_RedEyes : public CToolWindow {
    Q_OBJECT
public:
    // The roles of the frame it uses.
    struct Roles {
        const BarPlacement& placement;
        LongWork& longWork;
        FrameWindows& windows;
        FrameResources& resources;
    };
    Dlg_RedEyes(const Roles& roles, const QFont& uiFont, QWidget* owner);

    void OnCircleSelect();
    void OnStrengthSpin(int delta);
    void OnConvert();
    void OnStartImage();

    CShadeButton* Button(int id) const;
    CShadeButton* CircleButton() const { return m_btnCircle; }
    QLineEdit* StrengthEdit() const { return m_editStrength; }
    CSpinArrows* StrengthSpin() const { return m_spinStrength; }

    // The icons the tool selection gives the buttons of the frame's list, remembered.
    void SetToolButtonIcon(int button, int icon) override {
        m_icons.Set(ToolButtonAt(button), button, icon);
    }
    int ToolButtonIcon(int button) const { return m_icons.Get(button); }

private:
    // Position 0 is the circle-select button.
    CShadeButton* ToolButtonAt(int position) const { return position == 0 ? m_btnCircle : nullptr; }
    void OnInitDialog();
    // The edit's number held to 0..10 and written back.
    int readStrength();

    const BarPlacement& m_placement;
    LongWork& m_longWork;
    FrameWindows& m_windows;
    FrameResources& m_resources;
    ToolButtonIcons m_icons;
    QFont m_fontUI;
    CShadeButton* m_btnCircle = nullptr;
    CShadeButton* m_btnClose = nullptr;
    CShadeButton* m_btnStartImage = nullptr;
    CShadeButton* m_btnConvert = nullptr;
    QLineEdit* m_editStrength = nullptr;
    CSpinArrows* m_spinStrength = nullptr;
};
