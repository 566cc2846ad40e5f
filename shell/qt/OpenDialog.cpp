/*
 * Shows a file-open dialog with a short-lived picture preview and returns the chosen paths.
 * OpenWithFileDialog sets the dialog up, runs it and collects the selection. While it is open, a
 * highlight goes through onCurrentChanged to ShowPreview, which replaces the preview window. That
 * window decodes its file in the constructor, by one of three loaders chosen by extension. Each
 * loader leaves a picture, the place to draw it and a clip rectangle, which paintEvent uses; a
 * failed load leaves the picture null and the window blank.
 */
#include "shell/qt/OpenDialog.h"

#include "document/FileTypes.h"
#include "image/FormatTable.h"
#include "image/ZuGrim.h"
#include "image/codecs/PsdReader.h"
#include "image/codecs/ZuGrimJPG.h"
#include "platform/Surface.h"
#include "platform/qt/QtText.h"
#include "shell/BrowserRules.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kNativeAreaWidth = 225;
constexpr int kNativeAreaHeight = 180;
constexpr int kNativeMargin = 3;
constexpr int kPreviewLeft = 230;
constexpr int kPreviewTop = 100;

// The picture scaled once, opaquely and nearest neighbour, to width x height.
QImage scaledPicture(const ZuGrim& picture, int width, int height) {
    // A null image stands for an empty size; loadPsd tests for it before it places the picture.
    if (width <= 0 || height <= 0) return {};
    Surface surface(width, height);
    picture.Draw(&surface, 0, 0, width, height);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Copied row by row, since each side gives its own row address and the strides need not agree.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), surface.Row(y), size_t(width) * 4);
    return image;
}

} // namespace

CDlg_PreView::CDlg_PreView(QWidget* parent, const QString& path, QRect pictureControl)
    : QDialog(parent, Qt::Popup), m_strPath(path) {
    // Lower-cased first, so that the comparisons below ignore the case of the file's extension.
    const std::u16string extension = LowerAscii(GetPathExtension(ToU16View(path)));
    m_bVqd = GetFileTypeFromExtension(extension) == kFormatNative;
    m_bPsd = !m_bVqd && extension == FindFormat(kFormatPsd)->name;
    // The size must be fixed before a loader runs: loadPsd and loadNative take rect() as their
    // clip.
    setFixedSize(kWidth, kHeight);
    // A popup is a window of its own, so this position is in screen coordinates, not relative to
    // the parent.
    move(kPreviewLeft, kPreviewTop);
    if (m_bVqd)
        loadNative();
    else if (m_bPsd)
        loadPsd(pictureControl);
    else
        loadPicture(pictureControl);
    // Only prepared here; showEvent starts it, so the time spent decoding does not shorten the
    // display.
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(kShowMilliseconds);
    connect(&m_closeTimer, &QTimer::timeout, this, &QWidget::close);
}

// Stretched over the whole window without keeping the aspect, seen through the control.
void CDlg_PreView::loadPicture(QRect pictureControl) {
    const int type = GetFileTypeOfPath(ToU16String(m_strPath));
    ZuGrim picture(kFormatDetect);
    // Set before Load, so that the size wanted is known while the file is being decoded.
    picture.m_nCoverWidth = kWidth;
    picture.m_nCoverHeight = kHeight;
    if (type < 0 || !picture.Load(ToU16String(m_strPath), type) || !picture.HasPicture()) return;
    m_picture = scaledPicture(picture, kWidth, kHeight);
    m_drawn = QRect(pictureControl.topLeft(), QSize(kWidth, kHeight));
    m_clip = pictureControl;
    setWindowTitle(u" %1 (%2 %3) 폭 %4  너비 %5"_qs.arg(m_strPath)
                       .arg(0)
                       .arg(0)
                       .arg(picture.m_nStoredWidth)
                       .arg(picture.m_nStoredHeight));
}

void CDlg_PreView::loadPsd(QRect pictureControl) {
    CPsdReader reader;
    // Only what the control shows is kept: a print-sized file would take gigabytes in full.
    reader.m_nCoverWidth = std::max(pictureControl.width(), 1);
    reader.m_nCoverHeight = std::max(pictureControl.height(), 1);
    if (reader.Load(ToU16String(m_strPath)) != CPsdReader::kDone) return;
    const std::unique_ptr<ZuGrim> picture = reader.DetachBitmap();
    if (!picture || !picture->HasPicture()) return;
    // The title and the fit use the reader's size, not that of the detached picture, which may
    // have been reduced to the cover size.
    const int w = reader.GetWidth(), h = reader.GetHeight();
    const ThumbnailSize size = FitPsdPreview(w, h, pictureControl.width(), pictureControl.height());
    m_picture = scaledPicture(*picture, size.width, size.height);
    if (m_picture.isNull()) return;
    m_drawn = QRect(pictureControl.topLeft(), m_picture.size());
    m_clip = rect();
    setWindowTitle(u"(포토샾) :폭 %1   너비 %2"_qs.arg(w).arg(h));
}

void CDlg_PreView::loadNative() {
    ThumbnailPixels pixels;
    VqdPictureInfo info;
    if (!ReadVqdThumbnail(ToU16String(m_strPath), VqdFit::Preview, pixels, &info)) return;
    m_picture = QImage(pixels.width, pixels.height, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(m_picture.scanLine(y), pixels.pixels.data() + size_t(y) * size_t(pixels.width),
                    size_t(pixels.width) * 4);
    // Centres the thumbnail in the native area, then shifts it by the margin: 201 x 120 pixels
    // gives left (225 - 201) / 2 + 3 = 15 and top (180 - 120) / 2 + 3 = 33.
    m_drawn =
        QRect((kNativeAreaWidth - pixels.width) / 2 + kNativeMargin,
              (kNativeAreaHeight - pixels.height) / 2 + kNativeMargin, pixels.width, pixels.height);
    m_clip = rect();
    setWindowTitle(u"(VQD형식) :폭 %1   너비 %2"_qs.arg(info.width).arg(info.height));
}

void CDlg_PreView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_closeTimer.start();
}

void CDlg_PreView::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) return;
    QPainter painter(this);
    painter.setClipRect(m_clip);
    painter.drawImage(m_drawn.topLeft(), m_picture);
}

void CDlg_PreView::mousePressEvent(QMouseEvent*) {
    close();
}

Dlg_VqdFile::Dlg_VqdFile(QWidget* parent, const QString& title)
    : CDlg_XoFile(parent, title, FileTypeTable::BuildFilterString(true)) {
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    connect(this, &QFileDialog::filterSelected, this, [this] { m_bPreviewOn = false; });
    connect(this, &QFileDialog::currentChanged, this, &Dlg_VqdFile::onCurrentChanged);
}

void Dlg_VqdFile::showEvent(QShowEvent* event) {
    setLabelText(QFileDialog::Accept, m_bOpenMode ? u"열기"_qs : u"저장"_qs);
    setWindowTitle(u" [파일오픈창의 종류],[창의 출현]은[환경설정] 에서 변경함"_qs);
    // Previews start switched on at each showing, whatever a filter change left in the flag.
    m_bPreviewOn = true;
    CDlg_XoFile::showEvent(event);
}

// A highlight previews a new item while previews are on; any change of the name turns them
// on again afterwards, so only the first highlight after a type change goes without one.
void Dlg_VqdFile::onCurrentChanged(const QString& path) {
    if (m_bPreviewOn) {
        if (path.isEmpty()) {
            ShowPreview(QString());
        } else {
            // A folder gets no preview but is still remembered below, so going from a file to a
            // folder and back previews the file again.
            if (path != m_strLastItem && !QFileInfo(path).isDir())
                ShowPreview(QFileInfo(path).fileName());
            m_strLastItem = path;
        }
    }
    m_bPreviewOn = true;
}

void Dlg_VqdFile::ShowPreview(const QString& name) {
    // A name without a dot has no extension to choose a loader by; returning here leaves the
    // preview already on screen alone.
    if (name.isEmpty() || !name.contains(u'.')) return;
    m_strPreviewPath = QDir(directory().absolutePath()).filePath(name);
    if (m_preview) m_preview->close();
    auto* preview = new CDlg_PreView(this, m_strPreviewPath);
    // The window deletes itself when the timer, a click or the next highlight closes it, so it
    // must be created with new.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to the file dialog without a loop of its own.
    preview->setWindowModality(Qt::WindowModal);
    m_preview = preview;
    ++m_nPreviews;
    preview->show();
}

std::vector<std::u16string> OpenWithFileDialog(QWidget* parent, std::u16string& lastFolder,
                                               const std::u16string& startFolder,
                                               const RunModalDialog& runModal) {
    Dlg_VqdFile dialog(parent, u"이미지 열기"_qs);
    // Set before the dialog runs, because showEvent reads it to choose the accept button's label.
    dialog.m_bOpenMode = true;
    // The last folder wins over the start folder; with both empty the dialog keeps its own
    // directory.
    const std::u16string& folder = lastFolder.empty() ? startFolder : lastFolder;
    if (!folder.empty()) dialog.setDirectory(ToQString(folder));
    // The filter index counts from 0 and the type from 1, hence the subtraction.
    dialog.SelectFilterIndex(FileTypeTable::kAllPicturesType - 1);
    const int result = runModal ? runModal(dialog) : dialog.exec();
    // The previews' decodes kept their memory for the next highlight only.
    ZuGrimJPG::ReleaseDecodeMemory();
    if (result != QDialog::Accepted) return {};
    std::vector<std::u16string> paths;
    for (const QString& path : dialog.selectedFiles())
        paths.push_back(ToU16String(path));
    // Only an accepted dialog clears the caller's folder; after a cancel it stays for the next
    // call.
    lastFolder.clear();
    return paths;
}
