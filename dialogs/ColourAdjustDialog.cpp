/*
 * Runs a dialog whose four slider and edit pairs set colour offsets and a saturation amount,
 * showing the result on the current layer as they change. The edits are the hub: a slider's
 * release writes its edit, the edit's change stores the number, moves the slider to match and runs
 * a preview. The controls exist once exec or OnInitDialog has run. OK reads the edits again and
 * leaves the results in the public members for the caller, while cancelling restores the layer.
 */
#include "dialogs/ColourAdjustDialog.h"

#include "dialogs/AdjustControls.h"
#include "dialogs/DialogControls.h"
#include "document/DocumentView.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/IntegerText.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/BarPlacement.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>

namespace Id = DialogId::ColourAdjust;

namespace {

// The interval the view's blink timer is started with again after a preview has paused it.
constexpr int kBlinkMilliseconds = 400;

// One label carries the scales of both slider columns, so the run of spaces in the middle decides
// where the saturation's scale begins. It depends on the small font's widths.
const QString kScale =
    QStringLiteral("-255      0     +255                    -255       0      +255");

} // namespace

// The placement, windows and prompter are kept as references and must outlive the dialog. No
// controls are made yet, so Slider and Edit return null until OnInitDialog has run.
CDlg_RGBColor::CDlg_RGBColor(const BarPlacement& placement, FrameWindows& windows,
                             Prompter& prompter, const QFont& uiFont, const QFont& smallFont,
                             QWidget* parent)
    : QDialog(parent), m_placement(placement), m_windows(windows), m_prompter(prompter),
      m_fontUI(uiFont), m_fontSmall(smallFont) {
    setObjectName(QString::number(Id::kTemplate));
    setFixedSize(410, 150);
}

// Builds the controls before the modal loop starts. A second run of the same object keeps its
// controls and its last values, because OnInitDialog returns early then.
int CDlg_RGBColor::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// Hands out a reference so that OnChange and OnOK can store through it. Saturation is the default
// case, which gives each path a return.
int& CDlg_RGBColor::Value(Field field) {
    switch (field) {
    case kRedField:
        return m_nRed;
    case kGreenField:
        return m_nGreen;
    case kBlueField:
        return m_nBlue;
    default:
        return m_nSaturation;
    }
}

void CDlg_RGBColor::OnInitDialog() {
    // A second pass would lay another set of child controls and connections over the first.
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("      색상조정"));
    move(9, m_placement.m_nToolWinY);
    KeepClearOfFrame(*this, m_windows);

    m_chkApplyAll = new QCheckBox(ToQString(DialogText::kApplyToAllImages), this);
    m_chkApplyAll->setObjectName(QString::number(Id::kApplyAll));
    m_chkApplyAll->setFont(m_fontUI);
    m_chkApplyAll->setGeometry(250, 5, 150, 20);

    m_btnStartImage = MakeGreyButton(this, Id::kStartImage, QString(), QRect(220, 100, 30, 30));
    m_btnStartImage->SetIcon(ArtIcon(Icon::kStartImage), CShadeButton::kAlignCentre);
    m_btnStartImage->SetToolTipText(QStringLiteral("시작 이미지"));
    connect(m_btnStartImage, &QAbstractButton::clicked, this, &CDlg_RGBColor::OnStartImage);
    m_btnOK =
        MakeGreyButton(this, DialogId::kOk, ToQString(DialogText::kOk), QRect(265, 100, 40, 30));
    m_btnOK->SetDefaultButton(true);
    connect(m_btnOK, &QAbstractButton::clicked, this, &CDlg_RGBColor::OnOK);
    m_btnCancel = MakeGreyButton(this, Id::kCancelButton, ToQString(DialogText::kCancel),
                                 QRect(310, 100, 40, 30));
    connect(m_btnCancel, &QAbstractButton::clicked, this, &CDlg_RGBColor::reject);

    MakeStatic(this, DialogId::kLabel, kScale, QRect(60, 33, 320, 10), m_fontSmall);
    struct Row {
        Field field;
        int sliderId, editId;
        QRect slider;
        QPoint edit;
        const char* label;
        QRect labelRect;
    };
    // Each row names its field, and that field is the index into m_slider and m_edit, so the rows
    // may be reordered freely but the enum must keep its values within 0..3.
    const Row rows[] = {
        {kRedField, Id::kRedSlider, Id::kRed, QRect(65, 45, 95, 13), QPoint(165, 45), "빨강(R)",
         QRect(10, 45, 50, 13)},
        {kGreenField, Id::kGreenSlider, Id::kGreen, QRect(65, 70, 95, 13), QPoint(165, 70),
         "녹색(G)", QRect(10, 70, 50, 13)},
        {kBlueField, Id::kBlueSlider, Id::kBlue, QRect(65, 95, 95, 13), QPoint(165, 95), "청색(B)",
         QRect(10, 95, 50, 13)},
        {kSaturationField, Id::kSaturationSlider, Id::kSaturation, QRect(240, 45, 105, 13),
         QPoint(350, 45), "채도", QRect(210, 45, 25, 13)},
    };
    for (const Row& row : rows) {
        QSlider* slider = MakeTickSlider(this, row.sliderId, row.slider, -255, 255, 5, 20, 4);
        QLineEdit* edit = MakeValueEdit(this, row.editId,
                                        QRect(row.edit, QSize(kAdjustEditWidth, kAdjustEditHeight)),
                                        m_fontUI, kAdjustEditChars);
        MakeStatic(this, DialogId::kLabel, QString::fromUtf8(row.label), row.labelRect, m_fontUI,
                   Qt::AlignCenter);
        m_slider[size_t(row.field)] = slider;
        m_edit[size_t(row.field)] = edit;
        auto* pair = new SliderEditPair(slider, edit, this);
        // Copied out of the row because the callbacks outlive this local table.
        const Field field = row.field;
        pair->onEdited = [this, field](const QString& t) { OnChange(field, t); };
        pair->onReleased = [this, pair, field](int value) {
            // The edit's change previews the value already when its text changes; a second
            // preview of the same values would only redo the work (and say a refusal twice).
            const int previews = m_nEditPreviews;
            pair->ShowValue(value);
            // If the edit shows 0 and the slider is let go at 40, the text changes, OnChange
            // raises the counter and nothing more runs here. If it is let go where the edit
            // already shows 40, the counter stands still and the preview runs from here.
            if (m_nEditPreviews == previews) PreviewColor(KindOf(field));
        };
    }
    // The opening exchange shows the fields' zeros without previewing them.
    const ExchangeGuard guard(this);
    for (QLineEdit* edit : m_edit)
        edit->setText(QStringLiteral("0"));
}

// Every change of an edit ends here. The number is stored before the preview, which reads the
// members and not the controls.
void CDlg_RGBColor::OnChange(Field field, const QString& text) {
    const int value = ParseEditInt(text.left(kAdjustEditChars));
    Value(field) = value;
    {
        // Moving the slider to match must not come back as a change of its own, so its signals are
        // held for this one call.
        const ExchangeGuard guard({Slider(field)});
        Slider(field)->setValue(value);
    }
    ++m_nEditPreviews;
    PreviewColor(KindOf(field));
}

// Records the kind even when there is no document to preview on, since m_nLastKind tells the
// caller which adjustment was touched last. The kinds don't add up: with red at 30, a change of
// saturation to 50 previews the saturation alone.
void CDlg_RGBColor::PreviewColor(int kind) {
    m_nLastKind = kind;
    CVemoDoc* doc = ActiveDocument(m_windows);
    DocumentView* view = m_windows.GetActiveView();
    if (!doc || !view) return;
    const bool blinking = doc->SelectionActive();
    // With a selection active, the blink timer rests while the layer is being repainted and starts
    // again at the end. The early return above comes before this, so the timer is not left
    // stopped.
    if (blinking) view->KillTimer(DocumentView::kBlinkTimer);
    {
        const WaitCursor wait(view);
        // Zero changes nothing, so the committed layer is what shows (the saturation's
        // colour round trip would otherwise move some levels by one).
        if (kind == kSaturation && m_nSaturation != 0) {
            doc->PreviewSaturation(m_nSaturation);
        } else if (kind == kBalance && (m_nRed != 0 || m_nGreen != 0 || m_nBlue != 0)) {
            // One offset other than zero is enough, and all three are passed: 0, 0, -20 previews a
            // balance, while 0, 0, 0 falls through to the restore below.
            doc->PreviewColorBalance(m_nRed, m_nGreen, m_nBlue);
        } else {
            // The committed state comes back first, so that the base saved next is taken from the
            // restored layer.
            doc->RestorePreviewFromCommitted();
            doc->SavePreviewBase(doc->CurLayer());
        }
    }
    if (blinking) view->SetTimer(DocumentView::kBlinkTimer, kBlinkMilliseconds);
}

void CDlg_RGBColor::OnStartImage() {
    RestoreActiveLayer(m_windows);
    // All four go to zero before the loop below. Otherwise its first call, for red, would still
    // preview the old green and blue.
    m_nRed = m_nGreen = m_nBlue = m_nSaturation = 0;
    {
        const ExchangeGuard guard(this);
        for (QLineEdit* edit : m_edit)
            edit->setText(QStringLiteral("0"));
    }
    // The guarded edits reported nothing, so the changes are run by hand to bring the sliders to
    // zero too. Saturation comes last, which leaves m_nLastKind at kSaturation.
    for (Field field : {kRedField, kGreenField, kBlueField, kSaturationField})
        OnChange(field, Edit(field)->text());
}

void CDlg_RGBColor::OnOK() {
    m_bApplyAll = m_chkApplyAll->isChecked();
    // The exchange reads the edits in the order of the fields and stops at the first that
    // holds no whole number.
    for (Field field : {kRedField, kBlueField, kGreenField, kSaturationField}) {
        // Fields read before a refusal keep their new numbers: if green is refused, red and blue
        // are already stored. The dialog stays open with the refused text selected for retyping.
        const std::optional<int> value = ParseWholeInt(Edit(field)->text());
        if (!value) {
            m_prompter.ShowMessage(DialogText::kEnterInteger);
            Edit(field)->setFocus();
            Edit(field)->selectAll();
            return;
        }
        Value(field) = *value;
    }
    // The previewed layer is left as it stands; the caller acts on the stored numbers, the last
    // kind and the check box.
    accept();
}

// Escape and the window's close box arrive here as well as the Cancel button, so each of them puts
// the layer back before the dialog closes.
void CDlg_RGBColor::reject() {
    RestoreActiveLayer(m_windows);
    QDialog::reject();
}
