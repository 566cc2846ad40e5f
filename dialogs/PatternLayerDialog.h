#pragma once

#include "dialogs/DecorationDialog.h"

// The hatch-pattern command's dialog: one of four line patterns, a spacing and a colour;
// every change previews into the document's "[LinePattern]" layer, as the photo-frame
// dialog does into its own.
class CDlg_Pattern_Layer : public CDecorationDialog {
    Q_OBJECT
public:
    // The spin's floor; a spacing must be at least this, so the line loops always advance.
    static constexpr int kMinSpacing = 2;

    CDlg_Pattern_Layer(const Roles& roles, const QFont& uiFont, QWidget* parent = nullptr);

    int m_nKind = 4;
    ColorRef m_crColor = 0;
    Rect m_rcColor{200, 55, 230, 80};
    int m_nSpacing = 6;

protected:
    void CreateControls() override;
    bool PaintPreview(CVemoDoc& doc) override;
};
