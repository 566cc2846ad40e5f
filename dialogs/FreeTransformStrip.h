#pragma once

#include "dialogs/ToolWindow.h"

#include <QFont>
#include <QString>

class BarPlacement;
class CShadeButton;
class FrameWindows;
class QLabel;
class ToolState;

// The strip that stays up while a free-transform tool (size, distort, perspective) works
// on the current layer: it names the mode, OK applies the transform as one history step
// and Cancel throws it away. While it is up the frame accepts no other tool.
class CDlg_FreeTransform : public CToolWindow {
    Q_OBJECT
public:
    // The roles of the frame it uses.
    struct Roles {
        ToolState& tools;
        const BarPlacement& placement;
        FrameWindows& windows;
    };
    CDlg_FreeTransform(const Roles& roles, const QFont& uiFont, QWidget* owner);

    // The mode label's text.
    void SetMode(const QString& caption);

    void OnOK() override;
    // Cancel, Escape and the Cancel button alike: the preview goes and the tool with it.
    void OnCancel() override;

    QLabel* ModeLabel() const { return m_stcMode; }
    CShadeButton* OkButton() const { return m_btnOk; }
    CShadeButton* CancelButton() const { return m_btnCancel; }

private:
    ToolState& m_tools;
    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    CShadeButton* m_btnCancel = nullptr;
    CShadeButton* m_btnOk = nullptr;
    QLabel* m_stcMode = nullptr;
};
