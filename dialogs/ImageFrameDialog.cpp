/*
 * Lays out a dialog for putting a frame around the picture: four style buttons, a thickness field
 * and two colour swatches. The colours start from the settings' foreground and background. A click
 * on a style stores its number and calls Preview(), while PaintPreview() hands colours, style and
 * thickness to the document, which does the painting.
 */
#include "dialogs/ImageFrameDialog.h"

#include "document/FrameSettings.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/qt/ShadeButton.h"

#include <QGroupBox>

namespace Id = DialogId::ImageFrame;

CDlg_ImgFrame::CDlg_ImgFrame(const Roles& roles, const QFont& uiFont, QWidget* parent)
    : CDecorationDialog(roles, uiFont, parent), m_crMain(roles.settings.m_crForeground),
      m_crSub(roles.settings.m_crBackground) {
    setFixedSize(235, 260);
}

void CDlg_ImgFrame::CreateControls() {
    setWindowTitle(QStringLiteral("      액자틀 만들기"));
    auto* group = new QGroupBox(this);
    group->setGeometry(m_units.Rect(1, 68, 146, 85));
    // Puts the box behind its sibling controls, so it cannot cover those inside its outline.
    group->lower();
    // A click on the frame belongs to the dialog, as on a group box it would.
    group->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* ok = MakeButton(DialogId::kOk, ToQString(DialogText::kOk), EdgeRect(100, 6, 150, 26));
    ok->SetDefaultButton(true);
    connect(ok, &QAbstractButton::clicked, this, &CDlg_ImgFrame::OnOK);
    auto* cancel =
        MakeButton(Id::kCancelButton, ToQString(DialogText::kCancel), EdgeRect(160, 6, 210, 26));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    MakeLabel(QStringLiteral("사진틀 넣기"), EdgeRect(10, 11, 90, 24), Qt::AlignLeft);

    // The position in this array is the style number that the document receives, and also the
    // offset from Id::kFirstStyle, so reordering the icons changes which frame a button selects.
    const int icons[4] = {Icon::kFrameStyle0, Icon::kFrameStyle1, Icon::kFrameStyle2,
                          Icon::kFrameStyle3};
    for (int style = 0; style < 4; ++style) {
        // The left edges are 15, 67, 119 and 171; buttons 32 wide leave gaps of 20.
        const int left = 15 + 52 * style;
        auto* button = MakeIconButton(Id::kFirstStyle + style, icons[style],
                                      QStringLiteral("사진틀 %1 선택").arg(style),
                                      EdgeRect(left, 50, left + 32, 82));
        // The style is captured by value because the loop variable is gone by the time a click
        // arrives.
        connect(button, &QAbstractButton::clicked, this, [this, style] {
            m_nStyle = style;
            Preview();
        });
    }
    MakeLabel(QStringLiteral("먼저, 위 사진틀을 선택하세요"), EdgeRect(20, 90, 200, 102),
              Qt::AlignLeft);
    // Each caption has the room up to the next swatch, so that it stands on one line.
    MakeLabel(QStringLiteral("메인색상"), EdgeRect(48, 135, 104, 165), Qt::AlignLeft);
    MakeLabel(QStringLiteral("보조색상"), EdgeRect(123, 135, 183, 165), Qt::AlignLeft);

    MakeValueField(Id::kThickness, Id::kThicknessSpin, 11, 21, 124, m_nThickness, kMinThickness,
                   kMinThickness, kMaxThickness);
    MakeTemplateLabel(QStringLiteral("틀의 두께"), 47, 127, 40);
    AddSwatch(m_rcMain, m_crMain);
    AddSwatch(m_rcSub, m_crSub);
    m_nThickness = 30;
}

// Returns the document's own result unchanged, so the caller learns whether the layer was painted.
bool CDlg_ImgFrame::PaintPreview(CVemoDoc& doc) {
    return doc.PaintImageFrameLayer(m_crMain, m_crSub, m_nStyle, m_nThickness);
}
