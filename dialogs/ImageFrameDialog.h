#pragma once

#include "dialogs/DecorationDialog.h"

// The photo-frame command's dialog: one of four frame styles, a thickness and two colours;
// every change previews into the document's "[ImgFrame]" layer. OK keeps the last
// preview; the command turns it into a history step, or removes it after Cancel.
class CDlg_ImgFrame : public CDecorationDialog {
    Q_OBJECT
public:
    static constexpr int kMinThickness = 5;
    static constexpr int kMaxThickness = 300;

    CDlg_ImgFrame(const Roles& roles, const QFont& uiFont, QWidget* parent = nullptr);

    ColorRef m_crMain = 0;
    ColorRef m_crSub = 0;
    Rect m_rcMain{15, 130, 45, 150};
    Rect m_rcSub{105, 130, 120, 150};
    int m_nStyle = 0;
    int m_nThickness = 30;

protected:
    void CreateControls() override;
    bool PaintPreview(CVemoDoc& doc) override;
};
