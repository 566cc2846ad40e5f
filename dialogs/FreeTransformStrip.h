#pragma once

#include "dialogs/ToolWindow.h"

#include <QFont>
#include <QString>

class CShadeButton;
class FrameServices;
class QLabel;

// The strip that stays up while a free-transform tool (size, distort, perspective) works
// on the current layer: it names the mode, OK applies the transform as one history step
// and Cancel throws it away. While it is up the frame accepts no other tool.
class CDlg_FreeTransform : public CToolWindow {
    Q_OBJECT
public:
    CDlg_FreeTransform(FrameServices& frame, const QFont& uiFont, QWidget* owner);

    // The mode label's text.
    void SetMode(const QString& caption);

    void OnOK() override;
    // Cancel, Escape and the Cancel button alike: the preview goes and the tool with it.
    void OnCancel() override;

    QLabel* ModeLabel() const { return m_stcMode; }
    CShadeButton* OkButton() const { return m_btnOk; }
    CShadeButton* CancelButton() const { return m_btnCancel; }

private:
    FrameServices& m_frame;
    CShadeButton* m_btnCancel = nullptr;
    CShadeButton* m_btnOk = nullptr;
    QLabel* m_stcMode = nullptr;
};
