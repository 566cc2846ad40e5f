/*
 * Lays out the hatch dialog and hands its choices to the document's line painter. A click on a
 * pattern button stores its kind and asks for a preview; PaintPreview is the override that passes
 * on the colour, kind and spacing as they stand at that moment.
 */
#include "dialogs/PatternLayerDialog.h"

#include "dialogs/DialogControls.h"
#include "document/FrameSettings.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/qt/ShadeButton.h"

namespace Id = DialogId::PatternLayer;

// The colour starts as a copy of the frame's foreground, so a change made to it here leaves the
// frame's own setting alone.
CDlg_Pattern_Layer::CDlg_Pattern_Layer(const Roles& roles, const QFont& uiFont, QWidget* parent)
    : CDecorationDialog(roles, uiFont, parent), m_crColor(roles.settings.m_crForeground) {
    setFixedSize(290, 140);
}

void CDlg_Pattern_Layer::CreateControls() {
    setWindowTitle(QStringLiteral("      빗살무뉘넣기"));
    // Left to right: vertical, horizontal, anti-diagonal and diagonal lines.
    struct Choice {
        // The kind is the number the document gets, and it does not follow the order of the
        // buttons: the second button has kind 4, the member's start value, so horizontal lines are
        // the pattern before any click.
        int id, icon, kind;
        const char* tip;
    };
    const Choice choices[4] = {{Id::kVertical, Icon::kHatchVertical, 5, "패턴0"},
                               {Id::kHorizontal, Icon::kHatchHorizontal, 4, "패턴1"},
                               {Id::kAntiDiagonal, Icon::kHatchAntiDiagonal, 7, "패턴2"},
                               {Id::kDiagonal, Icon::kHatchDiagonal, 6, "패턴3"}};
    for (int i = 0; i < 4; ++i) {
        const Choice& c = choices[i];
        auto* button =
            MakeIconButton(c.id, c.icon, QString::fromUtf8(c.tip), QRect(30 + 40 * i, 20, 25, 25));
        ApplyShade(*button, kFlatShade);
        // Copied by value into the lambda, because c refers to a local array that is gone when the
        // click comes.
        const int kind = c.kind;
        connect(button, &QAbstractButton::clicked, this, [this, kind] {
            m_nKind = kind;
            Preview();
        });
    }
    auto* ok = MakeButton(DialogId::kOk, ToQString(DialogText::kOk), QRect(30, 100, 70, 25));
    ok->SetToolTipText(ToQString(DialogText::kOk));
    ok->SetDefaultButton(true);
    connect(ok, &QAbstractButton::clicked, this, &CDlg_Pattern_Layer::OnOK);
    auto* cancel =
        MakeButton(DialogId::kCancel, ToQString(DialogText::kCancel), QRect(120, 100, 70, 25));
    cancel->SetToolTipText(ToQString(DialogText::kCancel));
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // To the dialog's edge, so that the caption stands on one line.
    MakeLabel(QStringLiteral("패턴색상"), EdgeRect(236, 60, 290, 85), Qt::AlignLeft);

    MakeTemplateLabel(QStringLiteral("간격"), 20, 40, 18);
    MakeValueField(Id::kSpacing, Id::kSpacingSpin, 63, 39, 38, m_nSpacing, kMinSpacing, kMinSpacing,
                   INT_MAX);
    MakeTemplateLabel(QStringLiteral("픽셀"), 74, 40, 20);
    AddSwatch(m_rcColor, m_crColor);
    m_nSpacing = 6;
}

bool CDlg_Pattern_Layer::PaintPreview(CVemoDoc& doc) {
    return doc.PaintLinePatternLayer(m_crColor, m_nKind, m_nSpacing);
}
