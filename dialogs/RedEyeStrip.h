#pragma once

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindow.h"
#include "dialogs/ToolWindowParts.h"

#include <QFont>

class CShadeButton;
class FrameServices;
class QLineEdit;

// The red-eye removal's strip: a circle selection round the pupil, a strength of 0 to 10,
// the convert button that records "적안 제거", and start image, which undoes the newest
// step. The red-eye command shows and hides it; it is never the current tool.
class Dlg_RedEyes : public CToolWindow {
    Q_OBJECT
public:
    Dlg_RedEyes(FrameServices& frame, const QFont& uiFont, QWidget* owner);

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

    FrameServices& m_frame;
    ToolButtonIcons m_icons;
    QFont m_fontUI;
    CShadeButton* m_btnCircle = nullptr;
    CShadeButton* m_btnClose = nullptr;
    CShadeButton* m_btnStartImage = nullptr;
    CShadeButton* m_btnConvert = nullptr;
    QLineEdit* m_editStrength = nullptr;
    CSpinArrows* m_spinStrength = nullptr;
};
