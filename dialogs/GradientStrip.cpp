/*
 * Builds the gradient strip and writes the user's two choices, pattern and colours, into the
 * shared ToolState. Construction makes the controls, selects linear and both colours through the
 * same handlers that clicks use, and connects the signals last. Each handler stores its value and
 * then sets both controls of its pair, so that one of the two looks chosen. Closing clears the
 * current tool and resets the tool buttons before the strip ends.
 */
#include "dialogs/GradientStrip.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindowParts.h"
#include "document/FrameRoles.h"
#include "platform/qt/QtText.h"
#include "res/ControlIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/BarPlacement.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QLabel>

#include <algorithm>

namespace Id = GradientStripId;

namespace {

// The first pair of values goes into m_nGradientKind, the second into m_nGradientColors; code that
// reads those fields has to use the same numbers.
constexpr int kLinear = 1;
constexpr int kMirrored = 2;
constexpr int kForegroundOnly = 1;
constexpr int kBothColours = 2;
constexpr int kWidth = 570;
constexpr int kHeight = 57;

} // namespace

CDlg_GradientBucket::CDlg_GradientBucket(const Roles& roles, const QFont& uiFont, QWidget* owner)
    : CToolWindow(owner, false), m_tools(roles.tools), m_placement(roles.placement),
      m_windows(roles.windows), m_fontUI(uiFont) {
    OnInitDialog();
}

void CDlg_GradientBucket::OnInitDialog() {
    setWindowTitle(QStringLiteral("      그라디언트 채우기"));
    setFont(m_fontUI);
    move(0, m_placement.m_nToolWinY - 10);
    KeepClearOfFrame(*this, m_windows);
    resize(kWidth, kHeight);

    m_btnMirrored = MakeIconButton(this, Id::kMirrored, EdgeRect(75, 2, 103, 27),
                                   Icon::kGradientMirrored, QStringLiteral("정규변화"));
    m_btnLinear = MakeIconButton(this, Id::kLinear, EdgeRect(35, 2, 63, 27), Icon::kGradientLinear,
                                 QStringLiteral("선형변화"));
    for (CShadeButton* button : {m_btnMirrored, m_btnLinear})
        ApplyShade(*button, kFlatShade);

    auto check = [this](int id, const QString& caption, const QRect& rect) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QString::number(id));
        box->setGeometry(rect);
        box->setFont(m_fontUI);
        return box;
    };
    m_chkForeground = check(Id::kForeground, QStringLiteral("전경"), EdgeRect(160, 2, 200, 15));
    m_chkBoth = check(Id::kBothColours, QStringLiteral("전경+배경"), EdgeRect(160, 17, 240, 30));

    // The handlers dereference both buttons and both boxes, so these calls must come after all
    // four are made. They run during construction, where a virtual call reaches this class's
    // version and not an override in a derived class.
    OnKindLinear();
    OnColorsBoth();

    // Narrow and tall: the two syllables stand one above the other.
    for (auto [text, rect] : {std::pair{QStringLiteral("패\n턴"), EdgeRect(12, 4, 27, 29)},
                              std::pair{QStringLiteral("색\n상"), EdgeRect(140, 3, 155, 28)}}) {
        QLabel* label = MakeLabel(this, text, rect, m_fontUI);
        // The rectangle is only a minimum: a font whose size hint is wider or taller enlarges the
        // label, so the second syllable is not cut off.
        label->resize(std::max(rect.width(), label->sizeHint().width()),
                      std::max(rect.height(), label->sizeHint().height()));
    }
    MakeLabel(this, QStringLiteral("마우스드래깅으로 방향을 지정하세요"),
              EdgeRect(335, 10, 550, 23), m_fontUI, Qt::AlignHCenter | Qt::AlignTop);

    m_btnClose = MakeTextButton(this, Id::kClose, EdgeRect(270, 5, 320, 25),
                                ToQString(DialogText::kClose), m_fontUI);
    ApplyShade(*m_btnClose, kDialogShade);

    connect(m_btnClose, &QAbstractButton::clicked, this, [this] { OnBnClickedClose(); });
    connect(m_chkForeground, &QAbstractButton::clicked, this, [this] { OnColorsForeground(); });
    connect(m_chkBoth, &QAbstractButton::clicked, this, [this] { OnColorsBoth(); });
    connect(m_btnMirrored, &QAbstractButton::clicked, this, [this] { OnKindMirrored(); });
    connect(m_btnLinear, &QAbstractButton::clicked, this, [this] { OnKindLinear(); });
}

// Qt toggles a check box before it emits clicked, so a click on the box already chosen would clear
// it. Setting both states outright keeps one chosen.
void CDlg_GradientBucket::OnColorsForeground() {
    m_tools.m_nGradientColors = kForegroundOnly;
    const ExchangeGuard guard({m_chkBoth, m_chkForeground});
    m_chkBoth->setChecked(false);
    m_chkForeground->setChecked(true);
}

void CDlg_GradientBucket::OnColorsBoth() {
    m_tools.m_nGradientColors = kBothColours;
    const ExchangeGuard guard({m_chkBoth, m_chkForeground});
    m_chkForeground->setChecked(false);
    m_chkBoth->setChecked(true);
}

// The down state serves as the selection mark. Qt lifts a clicked button again, so the handler has
// to push it down anew, even when its pattern was already chosen.
void CDlg_GradientBucket::OnKindMirrored() {
    m_tools.m_nGradientKind = kMirrored;
    m_btnLinear->setDown(false);
    m_btnMirrored->setDown(true);
}

void CDlg_GradientBucket::OnKindLinear() {
    m_tools.m_nGradientKind = kLinear;
    m_btnLinear->setDown(true);
    m_btnMirrored->setDown(false);
}

void CDlg_GradientBucket::OnBnClickedClose() {
    m_tools.m_nCurTool = -1;
    m_tools.ResetToolButtons();
    EndOK();
}
