/*
 * Shows how a picture will lie on a chosen paper at a chosen resolution, and starts the print. The
 * first exec() builds the controls, loads the bitmap and runs both change handlers once. After
 * that a paper change moves the outline and the clipping area, a resolution change recomputes the
 * inches and the picture's size, and both feed showWhetherItFits(), which compares the two
 * rectangles. One pixel stands for one millimetre of paper and printout. An edited resolution
 * stays in the dialog until Print writes it into the document and calls m_print.
 */
#include "dialogs/PrintPreviewDialog.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ImageSizeDialog.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "image/ZuGrim.h"
#include "platform/IntegerText.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/PanelDialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace Id = DialogId::PrintPreview;

namespace {

// Scaled pictures above this many pixels are drawn from the file's picture at each paint
// instead of being kept (a 1-dpi print of a large picture is kilometres wide).
constexpr qint64 kMaxKeptPixels = qint64(4096) * 4096;
// The preview's room: from the dialog's left edge to just before the labels at 270.
constexpr int kPreviewAreaWidth = 265;

// Millimetres of the printout, one pixel each, held to what a widget can be.
int PreviewLength(int pixels, int dpi) {
    // The dpi must not be 0; OnDpiChange turns away values below 1 before it calls this. 300
    // pixels at 72 dpi are about 4.17 inches or 105.8 mm, which gives 105.
    const double millimetres = double(pixels) / dpi * 2.54 * 10;
    return std::clamp(SaturatedTrunc(millimetres), 0, QWIDGETSIZE_MAX);
}

} // namespace

// Width and height are whole millimetres, so 9.5 by 12.7 cm becomes 95 by 127. The name is also
// the key that OnPaperChange compares with the combo's text, so the names must differ.
const CDlg_Print_Preview::Paper CDlg_Print_Preview::kPapers[5] = {
    {"A4", "210 ⅹ 297mm", 210, 297},   {"B5", "182 ⅹ 257mm", 182, 257},
    {"D3", "9.5 ⅹ 12.7cm", 95, 127},   {"D4", "10.2 ⅹ 13.5cm", 102, 135},
    {"D5", "12.5 ⅹ 16.9cm", 125, 169},
};

PrintPreviewPicture::PrintPreviewPicture(QWidget* parent) : QWidget(parent) {}

bool PrintPreviewPicture::Load(const QString& path) {
    m_picture = QImage(path);
    if (!m_picture.isNull() && m_picture.format() != QImage::Format_RGB32)
        m_picture = m_picture.convertToFormat(QImage::Format_RGB32);
    // paintEvent compares sizes only, so a copy kept from an earlier picture would be drawn in
    // place of a new one at the same size.
    m_scaled = QImage();
    return !m_picture.isNull();
}

void PrintPreviewPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Leaves one pixel on each side for the frame line drawn last.
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    if (!m_picture.isNull() && !inside.isEmpty()) {
        // Stretched to the window, proportions not kept.
        if (qint64(inside.width()) * inside.height() <= kMaxKeptPixels) {
            // A null image measures 0 by 0 and never matches the room, so the first paint scales.
            // Later paints reuse the copy until the widget changes size.
            if (m_scaled.size() != inside.size())
                m_scaled = m_picture.scaled(inside.size(), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
            painter.drawImage(inside.topLeft(), m_scaled);
        } else {
            // Gives back the memory of the kept copy, then lets the painter stretch the source
            // directly.
            m_scaled = QImage();
            painter.drawImage(inside, m_picture);
        }
    }
    painter.setPen(palette().color(QPalette::Dark));
    // A one-pixel pen draws the right and bottom edges just beyond the rectangle, hence one less
    // each way to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

CDlg_Print_Preview::CDlg_Print_Preview(FrameWindows& frame, const QFont& uiFont,
                                       const std::u16string& bitmapPath, QWidget* parent)
    : QDialog(parent), m_frame(frame), m_fontUI(uiFont), m_bitmapPath(ToQString(bitmapPath)) {
    const QFont templateFont = DialogUnits::TemplateFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(templateFont);
    // The Close button ends at x 490 and y 327, within the least size of 500 by 340.
    const DialogUnits units(templateFont);
    // The controls stand at pixel places; a narrower mapped font must not cut them off.
    setFixedSize(std::max(units.X(357), 500), std::max(units.Y(215), 340));
}

CDlg_Print_Preview::~CDlg_Print_Preview() = default;

// The controls must exist before the modal loop starts. A second run reuses them with the values
// they were left with.
int CDlg_Print_Preview::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlg_Print_Preview::OnInitDialog() {
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("      인쇄 미리 보기"));

    m_pPrint = new CShadeButton(QStringLiteral("인쇄"), this);
    m_pPrint->setObjectName(QString::number(Id::kPrint));
    m_pPrint->setGeometry(320, 300, 80, 27);
    m_pClose = new CShadeButton(ToQString(DialogText::kClose), this);
    m_pClose->setObjectName(QString::number(DialogId::kCancel));
    m_pClose->setGeometry(410, 300, 80, 27);
    for (CShadeButton* button : {m_pPrint, m_pClose})
        ApplyShade(*button, kDialogShade);
    connect(m_pPrint, &QAbstractButton::clicked, this, &CDlg_Print_Preview::OnBnClickedPrint);
    connect(m_pClose, &QAbstractButton::clicked, this, &QDialog::reject);

    // The paper and the printout are drawn in the room left of the controls and cut at the
    // paper's edges, as the printer cuts them, however large a low resolution makes it.
    m_pArea = new QWidget(this);
    m_pArea->setGeometry(0, 0, kPreviewAreaWidth, height());
    m_pArea->lower();
    m_pOutline = new QFrame(m_pArea);
    m_pOutline->setObjectName(QString::number(Id::kPaperOutline));
    m_pOutline->setFrameShape(QFrame::Box);
    m_pOutline->setStyleSheet(QStringLiteral("QFrame { color: #808080; }"));
    m_pOutline->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pPreview = new PrintPreviewPicture(m_pArea);
    m_pPreview->setObjectName(QString::number(Id::kPreview));
    // Holds only until OnDpiChange sets a place from the resolution; without an active document it
    // stays.
    m_pPreview->setGeometry(50, 50, 280, 200);
    m_pPreview->Load(m_bitmapPath);
    // The paper's edge stays in sight over a printout that reaches it.
    m_pOutline->raise();

    // The captions share one object name, so a label whose text changes later is kept by the
    // pointer returned here.
    auto label = [this](const QString& caption, int x, int y, int w, int h) {
        auto* item = new QLabel(caption, this);
        item->setObjectName(QString::number(DialogId::kLabel));
        item->setFont(m_fontUI);
        item->setGeometry(x, y, w, h);
        item->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return item;
    };
    label(QStringLiteral("이미지의 크기"), 270, 24, 100, 27);
    label(QStringLiteral("너비 (인치)"), 270, 54, 70, 27);
    label(QStringLiteral("높이 (인치)"), 270, 84, 70, 27);
    label(QStringLiteral("DPI (픽셀)"), 270, 114, 70, 27);
    m_pWidth = label(QStringLiteral("0"), 390, 55, 60, 20);
    m_pHeight = label(QStringLiteral("0"), 390, 85, 60, 20);
    m_pDpi = new QLineEdit(this);
    m_pDpi->setObjectName(QString::number(Id::kDpiEdit));
    m_pDpi->setGeometry(390, 110, 60, 20);
    m_pSpin = new CSpinArrows(this);
    m_pSpin->setObjectName(QString::number(Id::kDpiSpin));
    m_pSpin->setGeometry(453, 108, 15, 20);

    if (CVemoDoc* doc = m_frame.GetActiveVemoDoc(); doc && doc->Engine()) {
        int dpi = doc->Engine()->m_nXDpi;
        // A picture whose resolution says nothing prints at the screen's.
        if (dpi <= 0) dpi = 72;
        const ExchangeGuard guard({m_pDpi});
        m_pDpi->setText(QString::number(dpi));
        m_pWidth->setText(QString::asprintf("%.2f", double(doc->State().canvasWidth) / dpi));
        m_pHeight->setText(QString::asprintf("%.2f", double(doc->State().canvasHeight) / dpi));
    }

    label(QStringLiteral("미리보기 용지"), 270, 225, 80, 27);
    m_pPaper = new QComboBox(this);
    m_pPaper->setObjectName(QString::number(Id::kPaperCombo));
    m_pPaper->setGeometry(390, 220, 100, 22);
    for (const Paper& paper : kPapers)
        m_pPaper->addItem(QString::fromUtf8(paper.name));
    m_pPaper->setCurrentIndex(0);
    m_pPaperSize = label(QString(), 270, 245, 130, 27);
    m_pTooLarge = label(QString(), 270, 142, 225, 40);
    m_pTooLarge->setWordWrap(true);
    label(QStringLiteral("인쇄시 현재 선택 용지를 재선택해야 함"), 270, 270, 240, 27);

    // Connected only now, because filling the combo changes its index and OnPaperChange needs
    // labels made after it. Both handlers are then called by hand to set the first outline, sizes
    // and warning.
    connect(m_pPaper, &QComboBox::currentIndexChanged, this, &CDlg_Print_Preview::OnPaperChange);
    connect(m_pDpi, &QLineEdit::textChanged, this, &CDlg_Print_Preview::OnDpiChange);
    connect(m_pSpin, &CSpinArrows::deltaPos, this, &CDlg_Print_Preview::OnDpiSpin);
    OnPaperChange();
    OnDpiChange();
}

void CDlg_Print_Preview::OnPaperChange() {
    const QString name = m_pPaper->currentText();
    // Starts from the last paper and searches the other four, so D5, like a text that matches
    // none, gets the last row.
    const Paper* chosen = &kPapers[4];
    for (int i = 0; i < 4; ++i)
        if (name == QString::fromUtf8(kPapers[i].name)) {
            chosen = &kPapers[i];
            break;
        }
    m_pPaperSize->setText(QString::fromUtf8(chosen->sizeText));
    m_rcPaper = PaperRect{10, 10, chosen->width, chosen->height};
    m_pOutline->setGeometry(m_rcPaper.left, m_rcPaper.top, m_rcPaper.width, m_rcPaper.height);
    // Child widgets are clipped to the area, so ending it at the paper's edges is what cuts an
    // oversized printout. A4 gives 10 + 210 = 220 wide and 10 + 297 = 307 high.
    m_pArea->resize(std::min(m_rcPaper.left + m_rcPaper.width, kPreviewAreaWidth),
                    std::min(m_rcPaper.top + m_rcPaper.height, height()));
    showWhetherItFits();
    update();
}

void CDlg_Print_Preview::showWhetherItFits() {
    const QRect paper(m_rcPaper.left, m_rcPaper.top, m_rcPaper.width, m_rcPaper.height);
    // isVisibleTo, not isVisible, because the first check runs before the dialog is shown. The
    // printout starts at 20 and A4 ends at 220, so up to 200 mm of width fits; 600 pixels at 72
    // dpi give 211 and bring up the warning.
    const bool cut = m_pPreview->isVisibleTo(this) && !paper.contains(m_pPreview->geometry());
    m_pTooLarge->setText(cut ? QStringLiteral("이미지가 용지보다 커서 용지 밖은 인쇄되지 않음")
                             : QString());
}

void CDlg_Print_Preview::OnDpiChange() {
    m_strDpi = m_pDpi->text();
    CVemoDoc* doc = m_frame.GetActiveVemoDoc();
    if (!doc) return;
    const int dpi = ParseEditInt(m_strDpi);
    // No size to show or print at a resolution below one dot per inch.
    const bool usable = dpi >= 1;
    // Visibility is settled before showWhetherItFits() runs, since a hidden picture counts as not
    // cut and clears the warning.
    m_pPrint->setEnabled(usable);
    m_pPreview->setVisible(usable);
    if (!usable) {
        m_pWidth->clear();
        m_pHeight->clear();
        showWhetherItFits();
        update();
        return;
    }
    const int width = doc->State().canvasWidth, height = doc->State().canvasHeight;
    m_pWidth->setText(QString::asprintf("%.2f", double(width) / dpi));
    m_pHeight->setText(QString::asprintf("%.2f", double(height) / dpi));
    m_pPreview->setGeometry(20, 20, PreviewLength(width, dpi), PreviewLength(height, dpi));
    showWhetherItFits();
    update();
}

void CDlg_Print_Preview::OnDpiSpin(int delta) {
    // Added in 64 bits, as a step up from INT_MAX would overflow an int before the clamp could
    // hold it.
    const int64_t dpi = int64_t(ParseEditInt(m_pDpi->text())) + CSpinArrows::Step(delta);
    // The new text fires textChanged, so OnDpiChange does the rest. A step down from 1 stays at 1,
    // and unchanged text fires nothing.
    m_pDpi->setText(QString::number(std::clamp<int64_t>(dpi, 1, INT_MAX)));
}

void CDlg_Print_Preview::OnBnClickedPrint() {
    CVemoDoc* doc = m_frame.GetActiveVemoDoc();
    if (!doc || !doc->Engine()) return;
    const int dpi = ParseEditInt(m_pDpi->text());
    if (dpi < 1) return;
    // Written first, so the document already has the new resolution when m_print runs. It is
    // written even if m_print is empty, and nothing here closes the dialog.
    doc->SetResolution(dpi);
    if (m_print) m_print();
}

void CDlg_Print_Preview::keyPressEvent(QKeyEvent* event) {
    // The action given for Enter accepts the dialog and does not print; keys that
    // HandleDialogEnter leaves go on to QDialog, where Escape rejects.
    if (!HandleDialogEnter(*this, *event, [this] { accept(); })) QDialog::keyPressEvent(event);
}
