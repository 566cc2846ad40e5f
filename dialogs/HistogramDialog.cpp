/*
 * Shows a histogram with two level markers and previews a levels stretch on the active document.
 * OnInitDialog() builds the controls, has the document's engine fill m_anHist and derives each
 * channel's largest count and level range, which the labels and paintEvent() then read. Presses
 * and drags in the strip only move the markers; the release inside it sends channel and marker
 * levels to the document. m_nChannel selects the data for labels, bars and preview alike.
 * Cancelling restores the active layer before the dialog closes.
 */
#include "dialogs/HistogramDialog.h"

#include "dialogs/AdjustControls.h"
#include "dialogs/DialogControls.h"
#include "document/DocumentView.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "shell/BarPlacement.h"
#include "shell/qt/ShadeButton.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace Id = DialogId::Histogram;

namespace {

const QColor kRuleColour(120, 140, 120);
// With kFullBar, the highest bar reaches row 130 - 119 = 11, just under the frame's top line at
// row 10.
constexpr int kBase = 130;    // the bars stand on this row
constexpr int kFullBar = 119; // pixels of the highest bar

} // namespace

CDlg_Histogram::CDlg_Histogram(const BarPlacement& placement, FrameWindows& windows,
                               const QFont& uiFont, const QFont& smallFont, QWidget* parent)
    : QDialog(parent), m_placement(placement), m_windows(windows), m_fontUI(uiFont),
      m_fontSmall(smallFont) {
    setObjectName(QString::number(Id::kTemplate));
    setFixedSize(440, 175);
}

int CDlg_Histogram::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// Runs once per dialog object: a caller may invoke it ahead of exec(), whose own call then does
// nothing. The histogram is therefore read once too.
void CDlg_Histogram::OnInitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("      히스토그램 조정"));
    move(9, m_placement.m_nToolWinY);
    KeepClearOfFrame(*this, m_windows);

    auto* group = new QGroupBox(this);
    group->setGeometry(290, 0, 140, 140);
    group->setAttribute(Qt::WA_TransparentForMouseEvents);

    const char* names[4] = {"RGB", "R", "G", "B"};
    const QRect boxes[4] = {QRect(300, 10, 60, 20), QRect(300, 25, 30, 20), QRect(340, 25, 30, 20),
                            QRect(370, 25, 30, 20)};
    // The index c is at once the channel number, the row of m_anHist and the offset from Id::kRgb,
    // so the order of the names and the four consecutive ids must stay in step.
    for (int c = 0; c < 4; ++c) {
        auto* box = new QCheckBox(QString::fromLatin1(names[c]), this);
        box->setObjectName(QString::number(Id::kRgb + c));
        box->setFont(m_fontUI);
        box->setGeometry(boxes[c]);
        connect(box, &QAbstractButton::clicked, this, [this, c] { OnChannel(c); });
        m_chk[size_t(c)] = box;
    }
    m_chk[0]->setChecked(true);

    MakeStatic(this, DialogId::kLabel, QStringLiteral("최대도수"), QRect(300, 55, 50, 20),
               m_fontUI);
    MakeStatic(this, DialogId::kLabel, QStringLiteral("명암범위"), QRect(300, 70, 50, 20),
               m_fontUI);
    // Wider than the template's 55 pixels, so "120 ~ 255" fits in the program's font.
    m_stMaxCount = MakeStatic(this, DialogId::kLabel, QStringLiteral("543005"),
                              QRect(355, 55, 72, 20), m_fontUI);
    m_stRange = MakeStatic(this, DialogId::kLabel, QStringLiteral("120 ~ 255"),
                           QRect(355, 70, 72, 20), m_fontUI);

    m_btnOK =
        MakeGreyButton(this, DialogId::kOk, ToQString(DialogText::kOk), QRect(305, 90, 80, 18));
    m_btnOK->SetDefaultButton(true);
    connect(m_btnOK, &QAbstractButton::clicked, this, &QDialog::accept);
    m_btnCancel = MakeGreyButton(this, Id::kCancelButton, ToQString(DialogText::kCancel),
                                 QRect(305, 115, 80, 18));
    connect(m_btnCancel, &QAbstractButton::clicked, this, &CDlg_Histogram::reject);

    // The scale's three levels stand under their columns whatever the font's blanks.
    MakeStatic(this, DialogId::kLabel, QStringLiteral("0"), QRect(10, 133, 40, 12), m_fontSmall);
    MakeStatic(this, DialogId::kLabel, QStringLiteral("127"), QRect(117, 133, 40, 12), m_fontSmall,
               Qt::AlignHCenter | Qt::AlignVCenter);
    MakeStatic(this, DialogId::kLabel, QStringLiteral("255"), QRect(226, 133, 40, 12), m_fontSmall,
               Qt::AlignRight | Qt::AlignVCenter);
    m_stMarkLow = MakeStatic(this, DialogId::kLabel, QStringLiteral("△"), QRect(10, 146, 11, 11),
                             m_fontUI, Qt::AlignCenter);
    m_stMarkHigh = MakeStatic(this, DialogId::kLabel, QStringLiteral("▲"), QRect(265, 146, 11, 11),
                              m_fontUI, Qt::AlignCenter);
    m_stLevelLow = MakeStatic(this, DialogId::kLabel, QStringLiteral("0"), QRect(10, 158, 50, 12),
                              m_fontSmall);
    m_stLevelHigh = MakeStatic(this, DialogId::kLabel, QStringLiteral("255"),
                               QRect(265, 158, 50, 12), m_fontSmall);

    m_nChannel = 0;
    m_nMarkLow = 0;
    m_nMarkHigh = 255;
    CVemoDoc* doc = ActiveDocument(m_windows);
    // Without a document and its engine the labels keep their starting texts, and m_bHasHistogram
    // stays false, which keeps ShowChannelTexts() and paintEvent() from using the arrays.
    if (!doc || !doc->Engine()) return;
    doc->Engine()->CalcHistogram(doc->State(), doc->CurLayer(), m_anHist);
    for (int c = 0; c < 4; ++c) {
        // low and high start at the opposite ends so that the first level with a count sets both.
        // Counts of 3, 7 and 2 at levels 40, 90 and 200 give largest 7 and the range 40 to 200; a
        // channel without counts keeps 0 and the range 255 to 0.
        int32_t largest = 0, low = 255, high = 0;
        for (int level = 0; level < 256; ++level) {
            if (m_anHist[c][level] <= 0) continue;
            largest = std::max(largest, m_anHist[c][level]);
            low = std::min(low, level);
            high = std::max(high, level);
        }
        m_anMaxCount[size_t(c)] = largest;
        m_anLowLevel[size_t(c)] = low;
        m_anHighLevel[size_t(c)] = high;
    }
    m_bHasHistogram = true;
    ShowChannelTexts();
}

void CDlg_Histogram::ShowChannelTexts() {
    if (!m_bHasHistogram) return;
    const size_t c = size_t(m_nChannel);
    m_stMaxCount->setText(QString::number(m_anMaxCount[c]));
    m_stRange->setText(QString::asprintf("%d ~ %d", m_anLowLevel[c], m_anHighLevel[c]));
}

// Sets all four boxes outright, because a click on the checked one has just cleared it. The
// markers stay where they are, and the picture is not previewed again until the next release in
// the strip.
void CDlg_Histogram::OnChannel(int channel) {
    m_nChannel = channel;
    for (int c = 0; c < 4; ++c)
        m_chk[size_t(c)]->setChecked(c == channel);
    ShowChannelTexts();
    update();
}

// Level 0 stands at x = 10 and level 255 at x = 265, the same offset the bars use, so a marker
// lies under the column of its level.
void CDlg_Histogram::PlaceMarkers() {
    m_stMarkLow->setGeometry(m_nMarkLow + kStripLeft, 146, 11, 11);
    m_stMarkHigh->setGeometry(m_nMarkHigh + kStripLeft, 146, 11, 11);
    m_stLevelLow->setGeometry(m_nMarkLow + kStripLeft, 158, 35, 15);
    m_stLevelHigh->setGeometry(m_nMarkHigh + kStripLeft, 158, 35, 15);
    m_stLevelLow->setText(QString::number(m_nMarkLow));
    m_stLevelHigh->setText(QString::number(m_nMarkHigh));
}

// The half-open range of x, 10 to 265, has exactly 256 columns, one for each level.
bool CDlg_Histogram::InStrip(QPoint p) {
    return p.x() >= kStripLeft && p.x() < kStripRight && p.y() >= kStripTop && p.y() < kStripBottom;
}

// The nearer marker is chosen anew on each call, not held from the press. With markers at 100 and
// 200, a jump to x = 170 is 60 from the low one and 40 from the high one, so the high marker goes
// to 160. The low level stays strictly below the high one.
void CDlg_Histogram::MoveMarker(int x) {
    const int level = std::clamp(x - kStripLeft, 0, 255);
    const int toLow = std::abs(x - (m_nMarkLow + kStripLeft));
    const int toHigh = std::abs(x - (m_nMarkHigh + kStripLeft));
    // A tie goes to the high marker; a move that would cross them is dropped.
    const int low = toLow < toHigh ? level : m_nMarkLow;
    const int high = toLow < toHigh ? m_nMarkHigh : level;
    if (low >= high) return;
    m_nMarkLow = low;
    m_nMarkHigh = high;
    PlaceMarkers();
}

void CDlg_Histogram::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && InStrip(p)) MoveMarker(p.x());
    QDialog::mousePressEvent(event);
}

void CDlg_Histogram::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // A move event carries no single button, so the held ones are tested; the equality also rules
    // out a second button held with the left.
    if (event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && InStrip(p))
        MoveMarker(p.x());
    QDialog::mouseMoveEvent(event);
}

void CDlg_Histogram::mouseReleaseEvent(QMouseEvent* event) {
    QDialog::mouseReleaseEvent(event);
    // A release outside the strip leaves the markers where the drag put them but starts no
    // preview.
    if (event->button() != Qt::LeftButton || !InStrip(event->position().toPoint())) return;
    CVemoDoc* doc = ActiveDocument(m_windows);
    if (!doc) return;
    const WaitCursor wait(m_windows.GetActiveView());
    doc->PreviewLevelsFromCommitted(m_nChannel, m_nMarkLow, m_nMarkHigh);
}

void CDlg_Histogram::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!m_bHasHistogram || !ActiveDocument(m_windows)) return;
    QPainter painter(this);
    painter.setPen(QPen(kRuleColour, 1));
    painter.drawRect(10, 10, 256, 120);
    painter.drawLine(10, 145, 266, 145);
    painter.drawLine(10, 157, 266, 157);
    painter.setPen(QPen(kRuleColour, 1, Qt::DotLine));
    // The dotted lines mark levels 63, 127 and 191, each shifted by the 10 pixels of the left
    // edge.
    for (int x : {73, 137, 201})
        painter.drawLine(x, 10, x, kBase);
    const int32_t largest = m_anMaxCount[size_t(m_nChannel)];
    // Also keeps the division below from having a zero divisor.
    if (largest <= 0) return;
    // Bars are shrunk but never stretched. A largest count of 50 gives scale 1 and a 50-pixel bar;
    // 1190 gives 0.1, so a count of 595 becomes 59 pixels with its top at row 71. A count that
    // scales below one pixel still leaves a dot on the base row.
    const double scale = std::min(1.0, double(kFullBar) / double(largest));
    painter.setPen(QPen(Qt::black, 1));
    for (int level = 0; level < 256; ++level) {
        const int32_t count = m_anHist[m_nChannel][level];
        if (count <= 0) continue;
        const int top = kBase - int(scale * double(count));
        painter.drawLine(10 + level, top, 10 + level, kBase);
    }
}

// The Cancel button and Escape both come through here, so the restore belongs in this override and
// not in a button handler.
void CDlg_Histogram::reject() {
    RestoreActiveLayer(m_windows);
    QDialog::reject();
}
