/*
 * Lets the user set brightness and contrast by slider or number and shows the result on the
 * current layer while the dialog is open. exec builds the controls once, through OnInitDialog. A
 * released slider writes its edit, and the edit's change runs OnChange, which stores the value,
 * moves the thumb and previews both values together. OnOK records the check box and accepts,
 * leaving the values in public members for the caller; reject brings the committed layer back.
 */
#include "dialogs/BrightContrastDialog.h"

#include "dialogs/AdjustControls.h"
#include "dialogs/DialogControls.h"
#include "document/DocumentView.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/IntegerText.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "shell/BarPlacement.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>

namespace Id = DialogId::BrightContrast;

namespace {
const QString kScale = QStringLiteral("-255           0         +255");
} // namespace

CDlg_BrigCont::CDlg_BrigCont(const BarPlacement& placement, FrameWindows& windows,
                             const QFont& uiFont, const QFont& smallFont, QWidget* parent)
    : QDialog(parent), m_placement(placement), m_windows(windows), m_fontUI(uiFont),
      m_fontSmall(smallFont) {
    setObjectName(QString::number(Id::kTemplate));
    setFixedSize(265, 175);
}

int CDlg_BrigCont::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlg_BrigCont::OnInitDialog() {
    // A second exec keeps the existing controls and their values instead of stacking a new set on
    // top.
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("      명도·대비 조정"));
    move(9, m_placement.m_nToolWinY);
    KeepClearOfFrame(*this, m_windows);

    // Created before the controls it surrounds, so they stack above it; presses on the frame
    // itself fall through to the dialog.
    auto* group = new QGroupBox(this);
    group->setGeometry(5, 62, 255, 108);
    group->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_chkApplyAll = new QCheckBox(ToQString(DialogText::kApplyToAllImages), this);
    m_chkApplyAll->setObjectName(QString::number(Id::kApplyAll));
    m_chkApplyAll->setFont(m_fontUI);
    m_chkApplyAll->setGeometry(20, 5, 150, 20);

    m_btnOK =
        MakeGreyButton(this, DialogId::kOk, ToQString(DialogText::kOk), QRect(115, 36, 45, 20));
    m_btnOK->SetDefaultButton(true);
    connect(m_btnOK, &QAbstractButton::clicked, this, &CDlg_BrigCont::OnOK);
    m_btnCancel = MakeGreyButton(this, Id::kCancelButton, ToQString(DialogText::kCancel),
                                 QRect(165, 36, 45, 20));
    connect(m_btnCancel, &QAbstractButton::clicked, this, &CDlg_BrigCont::reject);

    const Qt::Alignment centred = Qt::AlignCenter;
    MakeStatic(this, DialogId::kLabel, QStringLiteral("명도·대비 조정"), QRect(10, 41, 100, 13),
               m_fontUI, centred);
    // Each row: its name, the scale over the slider, the slider and the edit.
    struct Row {
        bool contrast;
        const char* name;
        int sliderId, editId, nameY, nameHeight, scaleY, scaleWidth, sliderY, editY;
    };
    // The contrast row repeats the brightness row 45 pixels lower, for example the slider at 128
    // instead of 83.
    const Row rows[] = {
        {false, "명도", Id::kBrightnessSlider, Id::kBrightness, 80, 15, 73, 145, 83, 78},
        {true, "대비", Id::kContrastSlider, Id::kContrast, 125, 13, 118, 140, 128, 123},
    };
    for (const Row& row : rows) {
        MakeStatic(this, DialogId::kLabel, QString::fromUtf8(row.name),
                   QRect(10, row.nameY, 50, row.nameHeight), m_fontUI, centred);
        MakeStatic(this, DialogId::kLabel, kScale, QRect(50, row.scaleY, row.scaleWidth, 15),
                   m_fontSmall, centred);
        // The last three numbers are page, tick and line: a page step moves by 10, ticks stand 20
        // apart and an arrow key moves by 4.
        QSlider* slider = MakeTickSlider(this, row.sliderId, QRect(50, row.sliderY, 150, 18), -255,
                                         255, 10, 20, 4);
        QLineEdit* edit = MakeValueEdit(this, row.editId,
                                        QRect(205, row.editY, kAdjustEditWidth, kAdjustEditHeight),
                                        m_fontUI, kAdjustEditChars);
        (row.contrast ? m_sliderContrast : m_sliderBrightness) = slider;
        (row.contrast ? m_editContrast : m_editBrightness) = edit;
        // A release writes the slider's value into its edit, whose change previews.
        auto* pair = new SliderEditPair(slider, edit, this);
        // The flag is captured by value because rows is gone once this method returns, while the
        // handler lives as long as the dialog.
        pair->onEdited = [this, contrast = row.contrast](const QString& t) {
            OnChange(contrast, t);
        };
    }
    // The handlers are attached by now, so going from empty to "0" runs OnChange; with both values
    // 0 that takes the restoring branch of the preview.
    m_editBrightness->setText(QStringLiteral("0"));
    m_editContrast->setText(QStringLiteral("0"));
}

void CDlg_BrigCont::OnChange(bool contrast, const QString& text) {
    const int value = ParseEditInt(text.left(kAdjustEditChars));
    (contrast ? m_nContrast : m_nBrightness) = value;
    {
        // The thumb stops at the ends; the value stays as typed.
        const ExchangeGuard guard({Slider(contrast)});
        Slider(contrast)->setValue(value);
    }
    PreviewBrightContrast();
}

void CDlg_BrigCont::PreviewBrightContrast() {
    CVemoDoc* doc = ActiveDocument(m_windows);
    if (!doc) return;
    if (m_nBrightness != 0 || m_nContrast != 0) {
        // Both values go in one call, so changing the contrast keeps the brightness already set.
        // The wait cursor lasts until the end of this block.
        const WaitCursor wait(m_windows.GetActiveView());
        doc->PreviewBrightnessContrast(m_nBrightness, m_nContrast);
    } else {
        // Two zeros mean no adjustment, so the committed layer is put back instead of being run
        // through the filter, and the preview base is saved anew from that state. ActiveDocument
        // has already vouched for the layer index.
        doc->RestorePreviewFromCommitted();
        doc->SavePreviewBase(doc->CurLayer());
    }
}

void CDlg_BrigCont::OnOK() {
    m_bApplyAll = m_chkApplyAll->isChecked();
    accept();
}

// Cancel, Escape and the window's close button all end here, because QDialog sends the latter two
// through this virtual method.
void CDlg_BrigCont::reject() {
    // Whatever was previewed goes; the layer shows its committed state again.
    RestoreActiveLayer(m_windows);
    QDialog::reject();
}
