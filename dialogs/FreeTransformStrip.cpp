#include "dialogs/FreeTransformStrip.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindowParts.h"
#include "document/FrameServices.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "shell/qt/ShadeButton.h"

#include <QLabel>

namespace {

constexpr int kStripWidth = 280;
constexpr int kStripHeight = 55;

} // namespace

CDlg_FreeTransform::CDlg_FreeTransform(FrameServices& frame, const QFont& uiFont, QWidget* owner)
    : CToolWindow(owner, false), m_frame(frame) {
    setWindowTitle(QStringLiteral("      자유변형"));
    move(0, m_frame.m_nToolWinY - 10);
    KeepClearOfFrame(*this, m_frame);
    resize(kStripWidth, kStripHeight);

    m_btnOk = MakeTextButton(this, DialogId::kOk, EdgeRect(130, 3, 180, 23),
                             ToQString(DialogText::kOk), uiFont);
    m_btnCancel = MakeTextButton(this, DialogId::FreeTransform::kCancelButton,
                                 EdgeRect(190, 3, 240, 23), ToQString(DialogText::kCancel), uiFont);
    for (CShadeButton* b : {m_btnOk, m_btnCancel})
        ApplyShade(*b, kBrightHoverShade);
    connect(m_btnOk, &CShadeButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &CShadeButton::clicked, this, [this] { OnCancel(); });

    m_stcMode = MakeLabel(this, QStringLiteral("자유변형"), EdgeRect(8, 8, 120, 33), uiFont);
}

void CDlg_FreeTransform::SetMode(const QString& caption) {
    m_stcMode->setText(caption);
}

void CDlg_FreeTransform::OnOK() {
    // A frame the warp cannot fill keeps the strip up: the user moves a corner or cancels.
    if (CVemoDoc* doc = m_frame.GetActiveVemoDoc(); doc && !doc->CommitFreeTransform()) return;
    m_frame.m_nCurTool = -1;
    EndOK();
}

void CDlg_FreeTransform::OnCancel() {
    CVemoDoc* doc = m_frame.GetActiveVemoDoc();
    if (doc) doc->RestoreCommittedLayer(true, doc->CurLayer());
    m_frame.ResetToolButtons();
    m_frame.m_nCurTool = -1;
    EndCancel();
    if (doc) doc->RestoreZoomBeforeTransform();
}
