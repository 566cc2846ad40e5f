/*
 * Lets the user choose a window or the whole desktop and copies its pixels from the screen into a
 * QImage. The dialog only records the choice: each list item carries its window id as item data,
 * and OnOK moves the id and the title into public fields. CaptureChosen does the copying in a
 * separate step, going back to the same WindowSource for the area, the raising and the pixels.
 */
#include "dialogs/CaptureDialog.h"

#include "platform/CheckedSize.h"
#include "platform/qt/QtText.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/PanelDialogIds.h"
#include "shell/qt/ShadeButton.h"

#include <QEventLoop>
#include <QListWidget>
#include <QTimer>

#include <cstring>

namespace Id = DialogId::Capture;

namespace {

// Time for the raised window, and for what the closed chooser uncovered, to repaint.
constexpr int kRepaintMs = 150;

} // namespace

// The source is held by reference, so it must outlive the dialog.
DlgCapture::DlgCapture(WindowSource& source, QWidget* parent) : QDialog(parent), m_source(source) {
    setFixedSize(340, 260);
}

DlgCapture::~DlgCapture() = default;

int DlgCapture::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void DlgCapture::OnInitDialog() {
    // The window list is read once, so running the same dialog object again shows the windows of
    // the first time.
    if (m_initialised) return;
    m_initialised = true;
    setWindowTitle(QStringLiteral("화면 캡처"));
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QString::number(Id::kWindowList));
    m_pList->setGeometry(10, 10, 320, 200);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pOk = new CShadeButton(ToQString(DialogText::kOk), this);
    m_pOk->setObjectName(QString::number(DialogId::kOk));
    m_pOk->setGeometry(170, 220, 80, 25);
    m_pOk->SetDefaultButton(true);
    auto* cancel = new CShadeButton(ToQString(DialogText::kCancel), this);
    cancel->setObjectName(QString::number(DialogId::kCancel));
    cancel->setGeometry(255, 220, 75, 25);
    connect(m_pOk, &QAbstractButton::clicked, this, &DlgCapture::OnOK);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_pList, &QListWidget::itemDoubleClicked, this, &DlgCapture::OnOK);

    auto add = [this](const QString& text, WindowId id) {
        auto* item = new QListWidgetItem(text, m_pList);
        item->setData(Qt::UserRole, uint(id));
    };
    // The chooser is not shown yet, so it does not list itself.
    add(QStringLiteral("Desktop"), kDesktopWindow);
    for (const CaptureEntry& entry : ChooseCaptureWindows(m_source.ListWindows()))
        add(ToQString(entry.itemText), entry.id);
    m_pList->setCurrentRow(0);
}

void DlgCapture::OnOK() {
    const QListWidgetItem* item = m_pList->currentItem();
    // With no current item the choice falls back to row 0. That row exists once OnInitDialog has
    // run, even if no window was listed.
    if (!item) item = m_pList->item(0);
    m_hWndChosen = WindowId(item->data(Qt::UserRole).toUInt());
    m_strTitle = item->text();
    accept();
}

// Format_RGB32 ignores the fourth byte of each pixel, so the picture is opaque whatever the
// surface holds there. An empty surface or a failed allocation gives a null image.
QImage ImageFromSurface(const Surface& pixels) {
    QImage image(pixels.Width(), pixels.Height(), QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < pixels.Height(); ++y)
        std::memcpy(image.scanLine(y), pixels.Row(y), size_t(pixels.StrideBytes()));
    return image;
}

QImage CaptureChosen(WindowSource& source, WindowId window) {
    // This first check keeps a window without a capturable area from being raised and waited for;
    // its area isn't kept.
    if (!CaptureArea(source, window)) return {};
    source.Raise(window);
    // A single-shot pause in the event loop, not a wait: the windows repaint meanwhile.
    QEventLoop pause;
    QTimer::singleShot(kRepaintMs, &pause, &QEventLoop::quit);
    pause.exec();
    // Read the place again: the window may have closed or moved while it came up.
    const std::optional<Rect> area = CaptureArea(source, window);
    // The size is checked before Grab, so an area too large for a picture is never read.
    if (!area || PictureSizeError(area->Width(), area->Height())) return {};
    Surface pixels;
    if (!source.Grab(*area, pixels)) return {};
    return ImageFromSurface(pixels);
}
