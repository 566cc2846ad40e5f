#pragma once

#include "shell/BrowserRules.h"

#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CShadeButton;
class Prompter;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

// The thumbnail browser: the folder as three rows of four thumbnails with their names,
// sub-folders after the pictures, a type list, up and folder-picker buttons, and a
// selection of up to 20 files made by clicking (Ctrl adds and removes). It keeps its folder
// as a string; the process's current folder is never changed. Thumbnails are made on a few
// worker threads and appear as they are done; the window stays usable meanwhile, and a page
// left before its thumbnails arrive drops them. Thumbnails of the folder already made are
// kept while the files stay unchanged, so scrolling makes only the new row's.
class CDlg_FileOpen : public QDialog {
    Q_OBJECT
public:
    using RunModal = std::function<int(QDialog&)>;

    // folder: where the browser starts. The prompter shows the selection limit's message;
    // runModal runs the folder picker (exec by default).
    CDlg_FileOpen(QWidget* parent, const QString& folder, Prompter& prompter,
                  const QFont& normalFont, RunModal runModal = {});
    ~CDlg_FileOpen() override;

    // Fills the page whose first row is firstRow; returns the cells filled. Thumbnails are
    // asked for here, once per page; painting only shows them.
    int ShowPage(int firstRow);
    int PendingThumbnails() const { return m_nPending; }
    int CountRows() const;
    // k: the clicked cell, or -1 to refresh the names' fonts only.
    void SelectCell(int k);
    void ToggleSelection();
    // A click on cell k; ctrl as the modifier was at the click.
    void OnCell(int k, bool ctrl);
    void OpenFolder(int k);
    void OnFolderUp();
    void OnBrowseFolder();
    // Moves to folder (the type list, path line and page follow).
    void SetFolder(const QString& folder);

    QString Folder() const { return m_strFolder; }
    // The selected files as absolute paths, in selection order.
    std::vector<std::u16string> SelectedPaths() const;
    const QStringList& Selected() const { return m_selected; }
    QString FileName() const { return m_strFileName; }

    // What cell k shows, for the caller and for tests.
    int ShownCount() const { return m_nShown; }
    QString CellName(int k) const;
    bool CellIsFolder(int k) const;
    bool CellNameIsBold(int k) const;
    QImage CellThumbnail(int k) const;
    QSize CellPictureSize(int k) const;
    QWidget* CellWidget(int k) const;
    QWidget* FolderButton(int k) const;
    QComboBox* TypeList() const { return m_cbType; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    QLabel* NoFilesLine() const { return m_stNoFiles; }
    QLabel* NameLine() const { return m_stName; }
    QLabel* SizeLine() const { return m_stSize; }
    QLabel* PathLine() const { return m_stPath; }
    int ShowPageRuns() const { return m_nShowPageRuns; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cell {
        QLabel* picture = nullptr;
        QLabel* label = nullptr;
        CShadeButton* folderButton = nullptr;
        QString name;
        bool isFolder = false;
        QImage thumbnail;
        QSize pictureSize;
        QPoint origin;
        QDateTime modified; // of the file when its thumbnail was asked for
        qint64 bytes = 0;
    };
    // A thumbnail made for a file as it was then.
    struct Kept {
        QImage thumbnail;
        QSize pictureSize;
        QDateTime modified;
        qint64 bytes = 0;
    };
    // Shows the kept thumbnail of cell k's file, or adds a job for it.
    void fillPictureCell(int k, std::vector<ThumbnailJob>& jobs);
    void showThumbnail(Cell& cell);
    void takeThumbnail(const ThumbnailResult& result);
    void refreshFonts();
    void resetScroll();
    int cellAt(QObject* watched) const;

    QString m_strFolder;
    Prompter& m_prompter;
    RunModal m_runModal;
    QFont m_fontNormal, m_fontBold;
    QString m_strFileName;
    QStringList m_selected;
    bool m_bCtrl_Mode = false;
    int m_nShown = 0;
    int m_nRows = 0;
    int m_nShowPageRuns = 0;
    std::vector<BrowserEntry> m_entries;
    std::array<Cell, kBrowserCells> m_cells;
    QHash<QString, Kept> m_kept;
    uint64_t m_nPage = 0; // generation of the page shown, for the thumbnails that arrive
    int m_nPending = 0;
    QLabel* m_stPath = nullptr;
    QLabel* m_stNoFiles = nullptr;
    QLabel* m_stName = nullptr;
    QLabel* m_stSize = nullptr;
    QLabel* m_stHint = nullptr;
    QPushButton* m_btnUp = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QComboBox* m_cbType = nullptr;
    QScrollBar* m_scroll = nullptr;
    // Last, so that it is gone, and its threads with it, before anything it reports to.
    std::unique_ptr<ThumbnailPool> m_pool;
};

// The open command through the browser: starts in lastFolder (startFolder when that is
// empty); on OK lastFolder becomes the browser's folder and the chosen paths are returned.
std::vector<std::u16string> OpenWithBrowser(QWidget* parent, std::u16string& lastFolder,
                                            const std::u16string& startFolder, Prompter& prompter,
                                            const QFont& normalFont,
                                            const CDlg_FileOpen::RunModal& runModal = {});
