#include "dialogs/FreeTransformStrip.h"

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
constexpr ColorRef kButtonGrey = 0xC8C8C8;

} // namespace

CDlg_FreeTransform::CDlg_FreeTransform(FrameServices& frame, const QFont& uiFont, QWidget* owner)
    : CToolWindow(owner, false), m_frame(frame) {
    setWindowTitle(QStringLiteral("      자유변형"));
    move(0, m_frame.m_nToolWinY - 10);
    resize(kStripWidth, kStripHeight);

    auto button = [&](int id, std::u16string_view caption, QRect rect) {
        auto* b = new CShadeButton(ToQString(caption), this);
        b->setObjectName(QString::number(id));
        b->setFont(uiFont);
        b->setGeometry(rect);
        b->SetShade(4, 1, 8, 0, kButtonGrey);
        return b;
    };
    m_btnOk = button(DialogId::kOk, DialogText::kOk, QRect(QPoint(130, 3), QPoint(179, 22)));
    m_btnCancel = button(DialogId::FreeTransform::kCancelButton, DialogText::kCancel,
                         QRect(QPoint(190, 3), QPoint(239, 22)));
    connect(m_btnOk, &CShadeButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &CShadeButton::clicked, this, [this] { OnCancel(); });

    m_stcMode = new QLabel(QStringLiteral("자유변형"), this);
    m_stcMode->setObjectName(QString::number(DialogId::kLabel));
    m_stcMode->setFont(uiFont);
    m_stcMode->setGeometry(QRect(QPoint(8, 8), QPoint(119, 32)));
    m_stcMode->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stcMode->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CDlg_FreeTransform::SetMode(const QString& caption) {
    m_stcMode->setText(caption);
}

void CDlg_FreeTransform::OnOK() {
    if (CVemoDoc* doc = m_frame.GetActiveVemoDoc()) doc->CommitFreeTransform();
    m_frame.m_nCurTool = -1;
    EndOK();
}

void CDlg_FreeTransform::OnCancel() {
    if (CVemoDoc* doc = m_frame.GetActiveVemoDoc())
        doc->RestoreCommittedLayer(true, doc->m_nCurLayer);
    m_frame.ResetToolButtons();
    m_frame.m_nCurTool = -1;
    EndCancel();
}
