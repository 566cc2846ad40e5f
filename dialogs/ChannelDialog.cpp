/*
 * Shows four small pictures, RGB and one for each colour channel, and puts the one clicked into
 * the active document. OnInitDialog creates the controls and draws the thumbnails once from
 * ChannelPictures; paintEvent then only copies those ready surfaces and marks the selected row. A
 * click takes effect in the document at once, while OK and Cancel merely close the dialog with
 * their result. The row number 0..3 ties together the names, the thumbnails, the hit areas and the
 * pictures.
 */
#include "dialogs/ChannelDialog.h"

#include "dialogs/AdjustControls.h"
#include "dialogs/DialogControls.h"
#include "document/ChannelPictures.h"
#include "document/DocumentView.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace Id = DialogId::Channel;

namespace {

const char* const kRowNames[4] = {"RGB 표현", "빨강(R)", "초록(G)", "파랑(B)"};

} // namespace

CDlg_CHANNEL::CDlg_CHANNEL(FrameWindows& windows, ChannelPictures& pictures, const QFont& uiFont,
                           QWidget* parent)
    : QDialog(parent), m_windows(windows), m_pictures(pictures), m_fontUI(uiFont) {
    // The windows and the pictures are kept by reference and are used again at each paint and
    // click, so both must outlive the dialog.
    setObjectName(QString::number(Id::kTemplate));
    setFont(uiFont);
    setFixedSize(370, 290);
}

int CDlg_CHANNEL::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlg_CHANNEL::OnInitDialog() {
    if (m_initialised) return;
    // Since this runs once, the thumbnails keep showing the pictures as they were at the first
    // opening, also after a click has changed the document.
    m_initialised = true;
    setWindowTitle(QStringLiteral("      채널별 보기"));
    move(531, 100);
    KeepClearOfFrame(*this, m_windows);
    for (int k = 0; k < 4; ++k) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::number(Id::kFirstRowButton + k));
        // Rows are 55 pixels apart and 50 high, which leaves a gap of 5: row 2 starts at 40 + 110
        // = 150. paintEvent and mousePressEvent repeat these numbers, so a change of layout has to
        // be made in all of them.
        button->setGeometry(20, 40 + 55 * k, 10, 50);
        button->setFocusPolicy(Qt::NoFocus);
        m_btnRow[size_t(k)] = button;
        m_stRowLabel[size_t(k)] = MakeStatic(this, Id::kFirstRowLabel + k, QString(),
                                             QRect(190, 60 + 55 * k, 70, 30), m_fontUI);
    }
    m_stTitle = MakeStatic(this, Id::kTitle, QStringLiteral("RGB 채널보기"), QRect(20, 15, 100, 25),
                           m_fontUI);
    auto* ok = new QPushButton(ToQString(DialogText::kOk), this);
    ok->setObjectName(QString::number(DialogId::kOk));
    ok->setGeometry(200, 258, 70, 24);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(ToQString(DialogText::kCancel), this);
    cancel->setObjectName(QString::number(DialogId::kCancel));
    cancel->setGeometry(280, 258, 70, 24);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Without an active document the row labels stay empty, matching paintEvent, which then draws
    // the frames but no pictures.
    if (ActiveDocument(m_windows)) {
        for (int k = 0; k < 4; ++k)
            m_stRowLabel[size_t(k)]->setText(QString::fromUtf8(kRowNames[k]));
    }
    MakeThumbnails();
}

void CDlg_CHANNEL::MakeThumbnails() {
    // The pictures are 24-bit rows whatever the canvas depth, so they are drawn as a
    // plain 24-bit raster layer.
    ImageState plain;
    plain.bitsPerPixel = 24;
    plain.paletteEntries = 0;
    ZuGrim painter(-1);
    for (int k = 0; k < 4; ++k) {
        const ZuGrim* picture = m_pictures.Row(k);
        // A row without a picture keeps its empty surface, which paintEvent skips.
        if (!picture) continue;
        Surface thumb(kThumbSize, kThumbSize);
        painter.DrawChannel(&thumb, picture->GetPixelBits(), nullptr, picture->GetWidth(),
                            picture->GetHeight(), kThumbSize, kThumbSize, 0, 0, plain, 0);
        m_thumbs[size_t(k)] = std::move(thumb);
    }
}

void CDlg_CHANNEL::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setBrush(QColor(180, 180, 180));
    for (int k = 0; k < 4; ++k) {
        painter.setPen(QPen(k == m_nSelRow ? QColor(Qt::black) : QColor(150, 150, 150), 1));
        const QRect frame = RowFrame(k);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the size
        // is reduced by one to keep the line inside the frame.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    if (!ActiveDocument(m_windows)) return;
    for (int k = 0; k < 4; ++k) {
        const Surface& thumb = m_thumbs[size_t(k)];
        if (thumb.IsEmpty()) continue;
        // This QImage only wraps the thumbnail's memory without copying it, so the surface must
        // stay alive and unchanged until drawImage returns.
        const QImage image(thumb.Bytes(), thumb.Width(), thumb.Height(), thumb.StrideBytes(),
                           QImage::Format_ARGB32_Premultiplied);
        painter.drawImage(40, 40 + 55 * k, image);
    }
}

void CDlg_CHANNEL::mousePressEvent(QMouseEvent* event) {
    if (!m_windows.GetActiveView()) return QDialog::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    for (int k = 0; k < 4; ++k) {
        const int top = 40 + 55 * k;
        // Both edges are excluded, so the rows never overlap and one click selects at most one.
        // For row 1 the top is 95: y = 100 hits it, while y = 92 falls in the gap and selects
        // nothing.
        if (p.x() > 110 && p.x() < 410 && p.y() > top && p.y() < top + 50) {
            // The selection is set before the picture is put into the document, so a repaint
            // during that call already marks the new row.
            m_nSelRow = k;
            PutRowIntoDocument(k);
        }
    }
    // The picture put into the document repainted what it changed.
    QDialog::mousePressEvent(event);
}

void CDlg_CHANNEL::PutRowIntoDocument(int row) {
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    if (!doc) return;
    doc->PutChannelPicture(m_pictures, row);
    // Repaints the dialog itself, to move the black frame to the row just chosen.
    update();
}
