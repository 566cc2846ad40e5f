/*
 * Builds the stretch-and-squeeze panel and turns its buttons into calls on the active document.
 * Open stores that document's history key and the layer, and the select, convert and start image
 * handlers go through ownDocument, which turns them away when another document is active. The
 * edit, the arrows and the check boxes only change m_strStrength and the frame's stretch mode;
 * Values hands the strength on with the box size that OnConvert measured. Each convert commits its
 * warp without a history step and sets m_bApplied, and OK later records the warps when that flag
 * is set.
 */
#include "dialogs/StretchPanel.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindowParts.h"

#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/ControlIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/BarPlacement.h"
#include "shell/FrameHelpers.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Id = StretchPanelId;

namespace {

constexpr std::u16string_view kNotRasterLayer =
    u"현재 일반 레이어 아님 \n\r\n\r다른 레이어 선택후 다시하십시요";
constexpr std::u16string_view kLayerChanged = u"작업 레이어를 변경되었음.\n\r\n\r다시 하십시요";
constexpr std::u16string_view kNoSelection = u"영역 선택이 없음";

// Upper end for both the arrows and Values, so a larger typed number still counts as 10.0.
constexpr double kMaxStrength = 10.0;
constexpr double kStrengthStep = 0.1;
constexpr int kWidth = 260;
constexpr int kHeight = 220;

// OnStrengthSpin reads this text back at its next step, so rounding here keeps the binary error of
// repeated 0.1 steps from adding up.
QString OneDecimal(double value) {
    return QString::asprintf("%.1f", value);
}

} // namespace

CDlg_FaceTrans::CDlg_FaceTrans(const Roles& roles, const QFont& uiFont,
                               std::function<void(int)> runCommand, QWidget* owner)
    : CToolWindow(owner, false), m_tools(roles.tools), m_placement(roles.placement),
      m_windows(roles.windows), m_resources(roles.resources), m_fontUI(uiFont),
      m_runCommand(std::move(runCommand)) {
    // The build reads the placement, the windows and the UI font, so the initialiser list has to
    // set them first.
    OnInitDialog();
}

// Two measures are mixed here: units.Rect scales the template's controls with its font, while
// EdgeRect and the check boxes use plain pixels. The signals are connected last, so filling the
// controls calls no handler.
void CDlg_FaceTrans::OnInitDialog() {
    // The template's own controls, laid out in its dialog units.
    const QFont templateFont = DialogUnits::TemplateFont(QStringLiteral("새굴림"), 9);
    const DialogUnits units(templateFont);
    setFont(templateFont);
    // The frames are siblings of the controls they surround, not their parents. Lowering them and
    // letting the mouse through keeps them from covering those controls or taking their clicks.
    auto group = [this, &units](int x, int y, int w, int h, bool flat) {
        auto* box = new QGroupBox(this);
        box->setGeometry(units.Rect(x, y, w, h));
        box->setFlat(flat);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->lower();
    };
    group(1, 0, 141, 51, false);
    group(1, 52, 140, 43, true);
    m_editStrength = new QLineEdit(this);
    m_editStrength->setObjectName(QString::number(Id::kStrength));
    m_editStrength->setGeometry(units.Rect(36, 9, 16, 12));
    // A font set on the edit itself survives the later setFont(m_fontUI) on the whole panel.
    m_editStrength->setFont(templateFont);
    m_spinStrength = new CSpinArrows(this);
    m_spinStrength->setObjectName(QString::number(Id::kStrengthSpin));
    m_spinStrength->setGeometry(units.Rect(26, 8, 10, 13));
    {
        // Ends at the arrows however wide the stand-in font draws it.
        QLabel* label = MakeLabel(this, QStringLiteral("조정값"), units.Rect(6, 11, 22, 9),
                                  templateFont, Qt::AlignRight | Qt::AlignTop);
        // The label grows to the left from a fixed right edge. With the arrows at x 39, right is
        // 38: a 30 pixel text starts at 8, and a 50 pixel text is cut to 38 and starts at 0
        // instead of leaving the panel.
        const int right = m_spinStrength->x() - 1;
        const int width = std::max(label->width(), label->sizeHint().width());
        label->setGeometry(std::max(0, right - width), label->y(), std::min(width, right),
                           std::max(label->height(), label->sizeHint().height()));
    }
    auto* face = new QLabel(this);
    face->setGeometry(units.Rect(92, 25, 18, 21));
    face->setPixmap(ArtPixmap(Icon::kStretchFace));
    {
        // A centred template text wraps, as the template's does.
        QLabel* note =
            MakeLabel(this, QStringLiteral("현재 레이어 확인필요 [레이어.작업내역 창]"),
                      units.Rect(1, 111, 141, 14), templateFont, Qt::AlignHCenter | Qt::AlignTop);
        note->setWordWrap(true);
        note->resize(note->width(), std::max(note->height(), note->heightForWidth(note->width())));
    }

    setWindowTitle(QStringLiteral("      늘리고 쭈구리기"));
    move(0, m_placement.m_nToolWinY);
    KeepClearOfFrame(*this, m_windows);
    resize(kWidth, kHeight);
    setFont(m_fontUI);

    m_btnOk = MakeTextButton(this, Id::kOk, EdgeRect(175, 13, 215, 33), ToQString(DialogText::kOk),
                             m_fontUI);
    ApplyShade(*m_btnOk, kDialogShade);

    MakeLabel(this, QStringLiteral("선택  →  변환 "), EdgeRect(100, 95, 200, 110), m_fontUI);
    MakeLabel(this, QStringLiteral("눈(코)부분"), EdgeRect(10, 90, 120, 105), m_fontUI);
    MakeLabel(this, QStringLiteral("사각선택후"), EdgeRect(10, 105, 120, 120), m_fontUI);
    MakeLabel(this, QStringLiteral("변환 버튼"), EdgeRect(10, 120, 120, 135), m_fontUI);

    m_btnSelect = MakeIconButton(this, Id::kSelectArea, EdgeRect(100, 110, 127, 134),
                                 Icon::kRectSelection, ToQString(DialogText::kRectSelectionTip));
    m_btnConvert = MakeIconButton(this, Id::kConvert, EdgeRect(150, 110, 177, 134),
                                  Icon::kStretchSqueeze, QString());
    m_btnStartImage = MakeIconButton(this, Id::kStartImage, EdgeRect(200, 110, 227, 134),
                                     Icon::kStretchPanelButton3, QStringLiteral("시작 이미지"));
    for (CShadeButton* button : {m_btnSelect, m_btnConvert, m_btnStartImage})
        ApplyShade(*button, kSlopeShade);
    // SetToolButtonIcon finds its button through ToolButtonAt, so the three buttons must exist by
    // now and this order must match the positions there.
    const int icons[] = {Icon::kRectSelection, Icon::kStretchSqueeze, Icon::kStretchPanelButton3};
    for (int i = 0; i < 3; ++i)
        SetToolButtonIcon(i, icons[i]);
    m_btnHelp = MakeIconButton(this, Id::kHelp, EdgeRect(200, 49, 222, 69), Icon::kGoWebSite,
                               QStringLiteral("도움말"));
    ApplyShade(*m_btnHelp, kDialogShade);

    auto check = [this](int id, const QString& caption) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QString::number(id));
        box->setFont(m_fontUI);
        return box;
    };
    m_chkStretch = check(Id::kStretch, QStringLiteral("늘리기"));
    m_chkSqueeze = check(Id::kSqueeze, QStringLiteral("쭈구리기"));
    // Ticks the first box and sets mode 0 together, so the frame's mode and the boxes agree from
    // the start. Both boxes must already exist.
    OnStretch();
    m_chkStretch->setGeometry(10, 45, 70, 15);
    m_chkSqueeze->setGeometry(80, 45, 70, 15);

    m_strStrength = QStringLiteral("1.0");
    m_btnSelect->setFocus();
    exchangeToControls();

    connect(m_btnOk, &QAbstractButton::clicked, this, [this] { OnBnClickedOk(); });
    connect(m_btnSelect, &QAbstractButton::clicked, this, [this] { OnSelectArea(); });
    connect(m_btnConvert, &QAbstractButton::clicked, this, [this] { OnConvert(); });
    connect(m_btnStartImage, &QAbstractButton::clicked, this, [this] { OnStartImage(); });
    connect(m_btnHelp, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a panel built without a command route ignores
        // the help button.
        if (m_runCommand) m_runCommand(Cmd::kGoWebSite);
    });
    // clicked comes from the user's press and not from setChecked, so the handlers can set both
    // boxes without calling each other.
    connect(m_chkStretch, &QAbstractButton::clicked, this, [this] { OnStretch(); });
    connect(m_chkSqueeze, &QAbstractButton::clicked, this, [this] { OnSqueeze(); });
    connect(m_editStrength, &QLineEdit::textChanged, this, [this] { OnStrengthChange(); });
    connect(m_spinStrength, &CSpinArrows::deltaPos, this, [this](int d) { OnStrengthSpin(d); });
}

// setText emits textChanged, which leads to OnStrengthChange, so the guard is held across it.
// Equal text is left alone because setText would also move the cursor and drop the edit's undo
// history.
void CDlg_FaceTrans::exchangeToControls() {
    const ExchangeGuard guard({m_editStrength});
    if (m_editStrength->text() != m_strStrength) m_editStrength->setText(m_strStrength);
}

// Searches the children by object name, the id in decimal; an id that names no CShadeButton gives
// null.
CShadeButton* CDlg_FaceTrans::Button(int id) const {
    return findChild<CShadeButton*>(QString::number(id));
}

CShadeButton* CDlg_FaceTrans::ToolButtonAt(int position) const {
    switch (position) {
    case 0:
        return m_btnSelect;
    case 1:
        return m_btnConvert;
    case 2:
        return m_btnStartImage;
    default:
        return nullptr;
    }
}

// The result has no bounds and may be NaN. Values and OnStrengthSpin each turn NaN into 0 and
// clamp before using it.
double CDlg_FaceTrans::ReadStrength(const QString& text) {
    return DialogTextToDouble(ToU16View(text));
}

DialogServices::StretchPanelValues CDlg_FaceTrans::Values() const {
    DialogServices::StretchPanelValues values;
    values.width = m_nBoxWidth;
    values.height = m_nBoxHeight;
    // The spin's range: a typed 1e300 would overflow the warp's pixel arithmetic.
    const double strength = ReadStrength(m_strStrength);
    // NaN is tested first because it compares false with both limits and would pass through
    // std::clamp. A typed 25 gives 10.0 and -3 gives 0.0.
    values.strength = std::isnan(strength) ? 0.0 : std::clamp(strength, 0.0, kMaxStrength);
    return values;
}

void CDlg_FaceTrans::Open(int layer) {
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    // Without an active document the key stays empty and equals no document's key, so the panel's
    // buttons are refused once a document becomes active.
    m_docKey = doc ? std::optional(doc->GetHistoryKey()) : std::nullopt;
    m_nLayer = layer;
    show();
    // OnSelectArea leaves the pressed picture on this button; a newly opened panel starts with the
    // normal one.
    SetToolButtonIcon(0, Icon::kRectSelection);
}

// Ends the panel directly and not through OnBnClickedOk, so a refusal does not record the warps.
void CDlg_FaceTrans::refuse(std::u16string_view message) {
    m_resources.GetPrompter().ShowMessage(message);
    EndOK();
}

// Null means the caller must stop: silently when no document is active, after the message when it
// is another one.
CVemoDoc* CDlg_FaceTrans::ownDocument() {
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    if (!doc) return nullptr;
    // The panel's layer number and snapshot belong to the document it was opened for.
    if (doc->GetHistoryKey() != m_docKey) {
        refuse(kLayerChanged);
        return nullptr;
    }
    return doc;
}

// Sets both boxes outright so that they act as a pair. A click on the box already ticked makes Qt
// untick it, and this ticks it again.
void CDlg_FaceTrans::OnStretch() {
    m_tools.m_nStretchMode = 0;
    const ExchangeGuard guard({m_chkStretch, m_chkSqueeze});
    m_chkStretch->setChecked(true);
    m_chkSqueeze->setChecked(false);
}

void CDlg_FaceTrans::OnSqueeze() {
    m_tools.m_nStretchMode = 1;
    const ExchangeGuard guard({m_chkStretch, m_chkSqueeze});
    m_chkStretch->setChecked(false);
    m_chkSqueeze->setChecked(true);
}

// Keeps the raw text, so a half-typed "1." is not rewritten under the user; the limits apply when
// Values reads it.
void CDlg_FaceTrans::OnStrengthChange() {
    m_strStrength = m_editStrength->text();
}

// Starts from the text and not from a stored number, so typed values count. A step of 1 turns
// "1.0" into "1.1", text without a number starts from 0, and 10.0 stays where it is.
void CDlg_FaceTrans::OnStrengthSpin(int delta) {
    double value = ReadStrength(m_strStrength);
    if (std::isnan(value)) value = 0.0;
    value += CSpinArrows::Step(delta) * kStrengthStep;
    value = std::clamp(value, 0.0, kMaxStrength);
    m_strStrength = OneDecimal(value);
    exchangeToControls();
}

void CDlg_FaceTrans::OnSelectArea() {
    CVemoDoc* doc = ownDocument();
    if (!doc) return;
    const int layer = doc->CurLayer();
    // The index is checked before the layer is read; -1 stands for no layer and matches neither
    // accepted kind.
    const int kind = LayerStack::IsValidLayer(layer) ? doc->State().layers[layer].kind : -1;
    if (kind != kLayerRaster && kind != kLayerPicture) {
        refuse(kNotRasterLayer);
        return;
    }
    if (layer != m_nLayer) {
        refuse(kLayerChanged);
        return;
    }
    SetToolButtonIcon(0, Icon::kRectSelectionDown);
    doc->SetCurrentLayer(layer);
    doc->OnSelectRect();
}

void CDlg_FaceTrans::OnConvert() {
    CVemoDoc* doc = ownDocument();
    if (!doc) return;
    const Rect r = doc->Selection();
    // One negative edge is enough to mean no selection. The panel stays open here, unlike after
    // refuse, so the user can select and try again.
    if (r.left < 0 || r.top < 0 || r.right < 0 || r.bottom < 0) {
        m_resources.GetPrompter().ShowMessage(kNoSelection);
        return;
    }
    // The edges may come in either order. Left 50 and right 10 give a width of 40 and a centre x
    // of 10 + 20 = 30. The fields are set before the warp, which reads them through Values.
    m_nBoxWidth = std::abs(r.left - r.right);
    m_nBoxHeight = std::abs(r.top - r.bottom);
    const Point centre{std::min(r.left, r.right) + m_nBoxWidth / 2,
                       std::min(r.top, r.bottom) + m_nBoxHeight / 2};
    // r is a copy, so dropping the selection leaves the box and the centre as measured.
    doc->OnSelectNone();
    m_tools.SelectTool(Cmd::kStretchPanelButton2);
    doc->StretchShrinkAt(centre);
    // The next convert builds on this one.
    doc->CommitLayer(doc->CurLayer());
    // The warps are in the picture before OK records them, and stay there after Escape.
    doc->MarkChangedWithoutStep();
    m_bApplied = true;
}

void CDlg_FaceTrans::OnStartImage() {
    // The tool changes before the document is checked, so it changes even when ownDocument then
    // refuses.
    m_tools.SelectTool(Cmd::kStretchPanelButton3);
    CVemoDoc* doc = ownDocument();
    if (!doc) return;
    doc->RestorePreviewFromBase();
    doc->CommitLayer(doc->CurLayer());
    // With the warps taken back, OK has nothing to record.
    m_bApplied = false;
}

void CDlg_FaceTrans::OnBnClickedOk() {
    // The tool is put down before the document is looked at, so this happens whichever document is
    // active. The key is compared here directly because ownDocument would show its message and end
    // the panel itself.
    m_tools.m_nCurTool = -1;
    m_tools.ResetToolButtons();
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    // Another document's OK records nothing there; the warps stay for the panel's own.
    // The flag stays: only start image takes the warps back, so every OK after them
    // records them.
    if (m_bApplied && doc && doc->GetHistoryKey() == m_docKey) doc->RecordStretches();
    EndOK();
}
