/*
 * Shows a folder as pages of thumbnail cells in a modal dialog and returns the paths of the
 * pictures picked there. Each change of folder or file type goes through SetFolder, which runs
 * ShowPage to read the folder again, lay out one page and queue jobs for the pictures whose
 * thumbnails are not kept. Results come back from the pool as queued calls into takeThumbnail,
 * which matches them to the page by its number. Clicks reach OnCell through the event filter and
 * change a selection held by file name, so it outlasts scrolling. OpenWithBrowser runs the dialog
 * and carries the folder over to the next use.
 */
#include "shell/qt/FileBrowser.h"

#include "document/FileTypes.h"
#include "image/FormatTable.h"
#include "image/ZuGrim.h"
#include "platform/Prompter.h"
#include "platform/qt/QtText.h"
#include "res/ResourceIds.h"
#include "shell/SaveNameRules.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/SmallControls.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include <cstring>

namespace {

// Measures in pixels of the cell grid. The first row's picture area spans y 42 to 132 and its name
// starts at 137 and is 15 high, so it ends before the second row begins at 42 + 120 = 162.
constexpr int kCellSide = 90;
constexpr int kCellPitch = 120;
constexpr int kCellLeft = 20;
constexpr int kCellTop = 42;
constexpr int kFolderIcon = Icon::kFolder;

QImage toImage(const ThumbnailPixels& pixels) {
    // Each element of the source is one four-byte pixel with no gap between rows, while the image
    // is addressed through scanLine. At width 90, row 2 starts at element 180 and copies 360
    // bytes.
    QImage image(pixels.width, pixels.height, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(image.scanLine(y), pixels.pixels.data() + size_t(y) * size_t(pixels.width),
                    size_t(pixels.width) * 4);
    return image;
}

bool isNativeName(const QString& name) {
    return GetFileTypeOfPath(ToU16View(name)) == kFormatNative;
}

// Enough for three pages; past it the kept thumbnails start again from none.
constexpr int kKeptThumbnails = 48;

} // namespace

// Everything is placed by fixed coordinates, and all cells are made once here; ShowPage only
// refills, shows and hides them. The modal runner, when given, also runs the folder picker.
CDlg_FileOpen::CDlg_FileOpen(QWidget* parent, const QString& folder, Prompter& prompter,
                             const QFont& normalFont, RunModal runModal)
    : QDialog(parent), m_prompter(prompter), m_runModal(std::move(runModal)),
      m_fontNormal(normalFont), m_fontBold(normalFont) {
    m_fontBold.setBold(true);
    // Results come on a worker thread; the window takes them in its own.
    m_pool = std::make_unique<ThumbnailPool>([this](ThumbnailResult&& result) {
        // The queued call holds the result by shared pointer, so its pixels are moved once and not
        // copied on the way to the window's thread.
        auto shared = std::make_shared<ThumbnailResult>(std::move(result));
        QMetaObject::invokeMethod(
            this, [this, shared] { takeThumbnail(*shared); }, Qt::QueuedConnection);
    });
    setFixedSize(520, 480);
    setWindowTitle(u" [파일창 종류,출현]은 [환경설정]에서 변경"_qs);

    m_stPath = new QLabel(this);
    m_stPath->setGeometry(18, 25, 430, 15);
    m_stPath->setFont(m_fontNormal);

    for (int k = 0; k < kBrowserCells; ++k) {
        Cell& cell = m_cells[size_t(k)];
        cell.picture = new QLabel(this);
        cell.picture->setFrameShape(QFrame::Box);
        cell.picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        cell.picture->installEventFilter(this);
        SetLabelTakesClicks(*cell.picture); // a cell is clicked and pointed at
        cell.picture->hide();
        cell.label = new QLabel(this);
        cell.label->setFont(m_fontNormal);
        cell.label->hide();
        cell.folderButton = new CShadeButton(this);
        cell.folderButton->SetIcon(ArtIcon(kFolderIcon), CShadeButton::kAlignCentre);
        ApplyShade(*cell.folderButton, kFlatShade);
        cell.folderButton->hide();
        connect(cell.folderButton, &QAbstractButton::clicked, this, [this, k] { OpenFolder(k); });
    }

    m_stNoFiles = new QLabel(u"현재 폴더에 이미지 파일 없음"_qs, this);
    m_stNoFiles->setGeometry(100, 200, 300, 20);
    m_stNoFiles->setAlignment(Qt::AlignCenter);
    m_stNoFiles->setFont(m_fontNormal);
    m_stNoFiles->hide();

    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setGeometry(495, 42, 17, 355);
    m_scroll->setSingleStep(1);
    m_scroll->setPageStep(1);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int row) { ShowPage(row); });

    const auto button = [this](const QString& text, int x, int width) {
        auto* b = new QPushButton(text, this);
        b->setFont(m_fontNormal);
        b->setGeometry(x, 410, width, 25);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        b->setAutoDefault(false);
        return b;
    };
    m_btnUp = button(u"위로"_qs, 12, 40);
    m_btnBrowse = button(u"폴더 찾기"_qs, 55, 80);
    m_btnCancel = button(u"취소"_qs, 300, 60);
    m_btnOK = button(u"확인"_qs, 390, 100);
    connect(m_btnUp, &QPushButton::clicked, this, &CDlg_FileOpen::OnFolderUp);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CDlg_FileOpen::OnBrowseFolder);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnOK, &QPushButton::clicked, this, &QDialog::accept);

    m_cbType = new QComboBox(this);
    m_cbType->setGeometry(140, 412, 140, 22);
    // The item's text is more than a label: ShowPage hands the current text to
    // BrowserSearchPattern to choose the files. Each type listed needs an entry in the format
    // table, as its name is read straight from it.
    for (const int type : BrowserTypeList())
        m_cbType->addItem(ToQString(FindFormat(type)->name));
    m_cbType->addItem(ToQString(FileTypeTable::kAllPicturesName));
    m_cbType->setCurrentIndex(m_cbType->count() - 1);
    // The folder stays the same here, so SetFolder keeps the thumbnails and only the listing and
    // the scroll position start over.
    connect(m_cbType, &QComboBox::activated, this, [this] { SetFolder(m_strFolder); });

    m_stName = new QLabel(this);
    m_stName->setGeometry(12, 443, 230, 15);
    m_stName->hide();
    m_stSize = new QLabel(this);
    m_stSize->setGeometry(12, 458, 230, 15);
    m_stSize->hide();
    m_stHint = new QLabel(u"Ctrl 버튼 누른 상태에서 멀티 선택"_qs, this);
    m_stHint->setGeometry(300, 458, 220, 15);

    // Has to come last: ShowPage uses the pool, all cells, the labels and the type box.
    SetFolder(folder.isEmpty() ? QDir::currentPath() : folder);
}

CDlg_FileOpen::~CDlg_FileOpen() {
    // The pool goes first, while the window is still whole, because its callback posts to this
    // window.
    m_pool.reset();
}

void CDlg_FileOpen::SetFolder(const QString& folder) {
    const QString cleaned = QDir::cleanPath(QDir(folder).absolutePath());
    // Thumbnails are kept under the bare file name, which means something only within one folder.
    if (cleaned != m_strFolder) m_kept.clear();
    m_strFolder = cleaned;
    m_stPath->setText(QDir::toNativeSeparators(m_strFolder));
    // ShowPage must run before resetScroll, since the row count is taken from the entries it has
    // just read.
    ShowPage(0);
    resetScroll();
}

void CDlg_FileOpen::resetScroll() {
    // Without the block, going from row 3 back to 0 would emit valueChanged and build the first
    // page a second time.
    const QSignalBlocker block(m_scroll);
    m_nRows = CountRows();
    m_scroll->setRange(0, m_nRows);
    m_scroll->setValue(0);
}

// Builds the page that starts at the given row and returns how many cells it filled. The folder is
// read afresh each time, so files added or removed meanwhile show up on the next scroll.
int CDlg_FileOpen::ShowPage(int firstRow) {
    ++m_nShowPageRuns;
    // Results already posted to the window still arrive after the cancel below. The new number
    // makes takeThumbnail drop them instead of putting an old picture into a new cell.
    ++m_nPage;
    m_pool->Cancel();
    m_nPending = 0;
    m_nShown = 0;
    // All cells are emptied, not just those the new page will fill, because a last page may be
    // shorter than the one before.
    for (Cell& cell : m_cells) {
        cell.picture->hide();
        cell.label->hide();
        cell.folderButton->hide();
        cell.name.clear();
        cell.isFolder = false;
        cell.thumbnail = QImage();
        cell.pictureSize = QSize();
        cell.picture->clear();
    }
    m_stNoFiles->hide();
    m_stName->hide();
    m_stSize->hide();

    std::vector<BrowserEntry> read;
    const QDir dir(m_strFolder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        read.push_back({ToU16String(info.fileName()), info.isDir()});
    m_entries =
        ArrangeBrowserEntries(read, BrowserSearchPattern(ToU16String(m_cbType->currentText())));

    const PageSpan page = BrowserPage(m_entries.size(), firstRow);
    std::vector<ThumbnailJob> jobs;
    // The index into the page is also the index into m_cells, so a page must not hold more than
    // kBrowserCells entries. The cell in column 2 of row 1 lands at x = 2 * 120 + 20 = 260 and y =
    // 120 + 42 = 162.
    for (size_t i = 0; i < page.count; ++i) {
        const BrowserEntry& entry = m_entries[page.first + i];
        const int k = int(i);
        Cell& cell = m_cells[size_t(k)];
        const int x = (k % kBrowserColumns) * kCellPitch + kCellLeft;
        const int y = (k / kBrowserColumns) * kCellPitch + kCellTop;
        cell.name = ToQString(entry.name);
        cell.isFolder = entry.isFolder;
        cell.origin = QPoint(x, y);
        cell.label->setGeometry(x, y + 95, 100, 15);
        // Only the label is shortened to its 100 pixels; the cell keeps the full name, from which
        // paths and the selection are made.
        cell.label->setText(cell.label->fontMetrics().elidedText(cell.name, Qt::ElideRight, 100));
        cell.label->show();
        if (entry.isFolder) {
            cell.folderButton->setGeometry(x, y + 20, 64, 64);
            ApplyShade(*cell.folderButton, kFlatShade, 0xFFFFFF);
            cell.folderButton->show();
        } else {
            fillPictureCell(k, jobs);
        }
        ++m_nShown;
    }
    if (m_nShown == 0) m_stNoFiles->show();
    // A negative cell selects nothing and only redoes the fonts, so that names selected earlier
    // are bold again when their page returns.
    SelectCell(-1);
    update();
    // Counts only the pictures still to be read, not those taken from the kept thumbnails. Results
    // are taken from the event loop, so none can lower the count before this method is done.
    m_nPending = int(jobs.size());
    if (!jobs.empty()) m_pool->Queue(std::move(jobs));
    return m_nShown;
}

// Fills the cell from a kept thumbnail when there is one, or else shows an empty frame and adds a
// job. The date and size stored in the cell are what takeThumbnail later keeps with the result.
void CDlg_FileOpen::fillPictureCell(int k, std::vector<ThumbnailJob>& jobs) {
    Cell& cell = m_cells[size_t(k)];
    const QString path = QDir(m_strFolder).filePath(cell.name);
    const QFileInfo info(path);
    cell.modified = info.lastModified();
    cell.bytes = info.size();
    const auto kept = m_kept.constFind(cell.name);
    // Both date and length must still match, so a file rewritten under the same name is read
    // again.
    if (kept != m_kept.constEnd() && kept->modified == cell.modified && kept->bytes == cell.bytes) {
        cell.thumbnail = kept->thumbnail;
        cell.pictureSize = kept->pictureSize;
        showThumbnail(cell);
        return;
    }
    showThumbnail(cell);
    jobs.push_back({m_nPage, k, ToU16String(path)});
}

// Until its thumbnail comes, and when none can be made, a cell shows an empty frame.
void CDlg_FileOpen::showThumbnail(Cell& cell) {
    const QSize shown =
        cell.thumbnail.isNull() ? QSize(kCellSide, kCellSide) : cell.thumbnail.size();
    // Pictures stand on a common bottom line. In the top row, a thumbnail 60 high is placed at 42
    // + 90 - 60 = 72 and ends at 132, just like one of the full 90.
    cell.picture->setGeometry(cell.origin.x(), cell.origin.y() + kCellSide - shown.height(),
                              shown.width(), shown.height());
    if (cell.thumbnail.isNull())
        cell.picture->clear();
    else
        cell.picture->setPixmap(QPixmap::fromImage(cell.thumbnail));
    cell.picture->show();
}

void CDlg_FileOpen::takeThumbnail(const ThumbnailResult& result) {
    // Passes over results of an earlier page and cell numbers outside the current one.
    if (result.generation != m_nPage || result.cell < 0 || result.cell >= m_nShown) return;
    Cell& cell = m_cells[size_t(result.cell)];
    if (cell.isFolder) return;
    if (result.ok) cell.thumbnail = toImage(result.pixels);
    cell.pictureSize = QSize(result.width, result.height);
    showThumbnail(cell);
    // The whole store is dropped at the limit, not the oldest entry. Cells on the page hold their
    // own image, so nothing on screen is lost.
    if (m_kept.size() >= kKeptThumbnails) m_kept.clear();
    // A failed read is kept too, with a null image, so scrolling back does not try the same file
    // again while it is unchanged and the store has not been emptied.
    m_kept.insert(cell.name, {cell.thumbnail, cell.pictureSize, cell.modified, cell.bytes});
    // A file clicked before its thumbnail came gets its size line here. A native file is left out
    // because SelectCell has read its size from the file itself.
    if (cell.name == m_strFileName && m_stSize->isVisible() && !isNativeName(cell.name))
        m_stSize->setText(
            u"%1ⅹ%2 "_qs.arg(cell.pictureSize.width()).arg(cell.pictureSize.height()));
    --m_nPending;
}

int CDlg_FileOpen::CountRows() const {
    return CountBrowserRows(m_entries.size());
}

void CDlg_FileOpen::refreshFonts() {
    for (Cell& cell : m_cells)
        cell.label->setFont(!cell.isFolder && m_selected.contains(cell.name) ? m_fontBold
                                                                             : m_fontNormal);
}

// For a real cell, m_strFileName must already name its file, because ToggleSelection works on that
// name and not on the cell number. OnCell sets both.
void CDlg_FileOpen::SelectCell(int k) {
    if (k >= kBrowserCells) return;
    refreshFonts();
    if (k < 0) return;
    const Cell& cell = m_cells[size_t(k)];
    m_stName->setText(cell.name);
    m_stName->show();
    QSize size = cell.pictureSize;
    if (isNativeName(cell.name)) {
        // Reads the size directly, so it does not depend on whether the thumbnail has arrived.
        const VqdPictureInfo info = ReadVqdSize(ToU16String(QDir(m_strFolder).filePath(cell.name)));
        size = QSize(info.width, info.height);
    }
    m_stSize->setText(u"%1ⅹ%2 "_qs.arg(size.width()).arg(size.height()));
    m_stSize->show();
    ToggleSelection();
}

// The limit holds only for adding: a selected name can always be removed.
void CDlg_FileOpen::ToggleSelection() {
    // With A and B selected, a plain click on B empties the list and leaves B alone, while a Ctrl
    // click on B removes it and leaves A. A plain click therefore never ends with nothing
    // selected.
    if (!m_bCtrl_Mode) m_selected.clear();
    const qsizetype at = m_selected.indexOf(m_strFileName);
    if (at >= 0) {
        m_selected.removeAt(at);
    } else if (m_selected.size() >= kMaxOpenFiles) {
        // The selection stays as it was, although m_strFileName already names the clicked file.
        m_prompter.ShowMessage(
            ToU16String(u"파일은 최대 %1 개까지 오픈 가능합니다."_qs.arg(kMaxOpenFiles)));
    } else {
        m_selected.append(m_strFileName);
    }
    refreshFonts();
}

void CDlg_FileOpen::OnCell(int k, bool ctrl) {
    if (k < 0 || k >= m_nShown || m_cells[size_t(k)].isFolder) return;
    m_bCtrl_Mode = ctrl;
    m_strFileName = m_cells[size_t(k)].name;
    SelectCell(k);
}

void CDlg_FileOpen::OpenFolder(int k) {
    if (k < 0 || k >= m_nShown || !m_cells[size_t(k)].isFolder) return;
    m_strFileName = m_cells[size_t(k)].name;
    // Selected names carry no folder, so they would point to other files once the folder changes.
    m_selected.clear();
    m_bCtrl_Mode = false;
    SetFolder(QDir(m_strFolder).filePath(m_strFileName));
}

void CDlg_FileOpen::OnFolderUp() {
    QDir dir(m_strFolder);
    // At the root there is no parent to go to, and the same folder is read again from its first
    // page.
    if (dir.cdUp())
        SetFolder(dir.absolutePath());
    else
        SetFolder(m_strFolder);
}

// The browser moves to the folder last highlighted in the picker, also when it is
// cancelled.
void CDlg_FileOpen::OnBrowseFolder() {
    QFileDialog picker(this);
    // The handler below relies on currentChanged to follow the highlight, which Qt's own dialog
    // emits as it moves.
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setOption(QFileDialog::ShowDirsOnly);
    picker.setFileMode(QFileDialog::Directory);
    picker.setDirectory(m_strFolder);
    // Stays at the present folder when the picker is cancelled before anything was highlighted.
    QString chosen = m_strFolder;
    connect(&picker, &QFileDialog::currentChanged, &picker, [&chosen](const QString& path) {
        if (QFileInfo(path).isDir()) chosen = path;
    });
    const int result = m_runModal ? m_runModal(picker) : picker.exec();
    // On acceptance the picker's own choice replaces the last highlighted folder.
    if (result == QDialog::Accepted && !picker.selectedFiles().isEmpty())
        chosen = picker.selectedFiles().front();
    SetFolder(chosen);
}

// Gives absolute paths in the order in which the files were selected, which need not be the order
// on the page.
std::vector<std::u16string> CDlg_FileOpen::SelectedPaths() const {
    std::vector<std::u16string> paths;
    const QDir dir(m_strFolder);
    for (const QString& name : m_selected)
        paths.push_back(ToU16String(dir.absoluteFilePath(name)));
    return paths;
}

// Looks only through the cells filled on this page; any other watched object gives -1, and the
// event then takes its normal course.
int CDlg_FileOpen::cellAt(QObject* watched) const {
    for (int k = 0; k < m_nShown; ++k)
        if (m_cells[size_t(k)].picture == watched) return k;
    return -1;
}

bool CDlg_FileOpen::eventFilter(QObject* watched, QEvent* event) {
    const int k = cellAt(watched);
    if (k < 0 || m_cells[size_t(k)].isFolder) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        m_stName->setText(m_cells[size_t(k)].name);
        m_stName->show();
        // The size line belongs to the file clicked last, so it is hidden while the pointer enters
        // another one.
        if (m_cells[size_t(k)].name != m_strFileName) m_stSize->hide();
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            OnCell(k, mouse->modifiers().testFlag(Qt::ControlModifier));
        // Presses of the other mouse buttons are consumed as well, without changing the selection.
        return true;
    }
    // With Ctrl held on a file already selected, the first press removes it, so the double click
    // does not close the dialog.
    case QEvent::MouseButtonDblClick:
        // The first click of the double click has selected the file already. A double click
        // whose first click entered a folder ends on a cell of the new page: it opens nothing.
        if (m_selected.contains(m_cells[size_t(k)].name)) accept();
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// This and the getters below accept any number: one outside the grid gives an empty value, false
// or null. A cell not filled on this page has an empty name.
QString CDlg_FileOpen::CellName(int k) const {
    return k >= 0 && k < kBrowserCells ? m_cells[size_t(k)].name : QString();
}

bool CDlg_FileOpen::CellIsFolder(int k) const {
    return k >= 0 && k < kBrowserCells && m_cells[size_t(k)].isFolder;
}

bool CDlg_FileOpen::CellNameIsBold(int k) const {
    return k >= 0 && k < kBrowserCells && m_cells[size_t(k)].label->font().bold();
}

QImage CDlg_FileOpen::CellThumbnail(int k) const {
    return k >= 0 && k < kBrowserCells ? m_cells[size_t(k)].thumbnail : QImage();
}

// An invalid size until the thumbnail result has come, also for a native file whose size line is
// already shown.
QSize CDlg_FileOpen::CellPictureSize(int k) const {
    return k >= 0 && k < kBrowserCells ? m_cells[size_t(k)].pictureSize : QSize();
}

QWidget* CDlg_FileOpen::CellWidget(int k) const {
    return k >= 0 && k < kBrowserCells ? m_cells[size_t(k)].picture : nullptr;
}

QWidget* CDlg_FileOpen::FolderButton(int k) const {
    return k >= 0 && k < kBrowserCells ? m_cells[size_t(k)].folderButton : nullptr;
}

// The last folder wins over the start folder once it is set, and is updated only when the dialog
// is accepted.
std::vector<std::u16string> OpenWithBrowser(QWidget* parent, std::u16string& lastFolder,
                                            const std::u16string& startFolder, Prompter& prompter,
                                            const QFont& normalFont,
                                            const CDlg_FileOpen::RunModal& runModal) {
    const std::u16string& folder = lastFolder.empty() ? startFolder : lastFolder;
    CDlg_FileOpen browser(parent, ToQString(folder), prompter, normalFont, runModal);
    const int result = runModal ? runModal(browser) : browser.exec();
    // A cancelled dialog and one accepted with nothing selected both give an empty list, but the
    // latter still moves the last folder.
    if (result != QDialog::Accepted) return {};
    lastFolder = ToU16String(browser.Folder());
    return browser.SelectedPaths();
}
