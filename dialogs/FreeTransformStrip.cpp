/*
 * Builds a small strip that names the running transform and ends it in one of two ways. OK asks
 * the active document to commit and closes only if that succeeds or no document is active; Cancel
 * puts the committed layer back and then closes. Both endings set m_nCurTool in the shared
 * ToolState to -1, the value for no tool.
 */
#include "dialogs/FreeTransformStrip.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindowParts.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "shell/BarPlacement.h"
#include "shell/qt/ShadeButton.h"

#include <QLabel>

namespace {

constexpr int kStripWidth = 280;
constexpr int kStripHeight = 55;

} // namespace

CDlg_FreeTransform::CDlg_FreeTransform(const Roles& roles, const QFont& uiFont, QWidget* owner)
    : CToolWindow(owner, false), m_tools(roles.tools), m_placement(roles.placement),
      m_windows(roles.windows) {
    setWindowTitle(QStringLiteral("      자유변형"));
    move(0, m_placement.m_nToolWinY - 10);
    KeepClearOfFrame(*this, m_windows);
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

// Without an active document there is nothing to commit and the strip simply closes. A failed
// commit returns before the tool state is touched, so the tool stays current.
void CDlg_FreeTransform::OnOK() {
    // A frame the warp cannot fill keeps the strip up: the user moves a corner or cancels.
    if (CVemoDoc* doc = m_windows.GetActiveVemoDoc(); doc && !doc->CommitFreeTransform()) return;
    m_tools.m_nCurTool = -1;
    EndOK();
}

void CDlg_FreeTransform::OnCancel() {
    // Looked up once and kept, because the same document is needed again after EndCancel() to get
    // its zoom back.
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    if (doc) doc->RestoreCommittedLayer(true, doc->CurLayer());
    m_tools.ResetToolButtons();
    m_tools.m_nCurTool = -1;
    EndCancel();
    if (doc) doc->RestoreZoomBeforeTransform();
}
