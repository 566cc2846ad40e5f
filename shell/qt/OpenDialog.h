#pragma once

#include "shell/qt/SaveDialog.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

// The preview of one file: a picture, a PSD file or a native file, decoded once when it
// opens and drawn the same on every paint. It closes 1,200 ms after it is shown, or at a
// click.
class CDlg_PreView : public QDialog {
    Q_OBJECT
public:
    static constexpr int kShowMilliseconds = 1200;
    static constexpr int kWidth = 235;
    static constexpr int kHeight = 215;
    // The picture control's place in the window.
    static QRect DefaultPictureControl() { return QRect(6, 6, 204, 161); }

    CDlg_PreView(QWidget* parent, const QString& path,
                 QRect pictureControl = DefaultPictureControl());

    bool m_bVqd = false;
    bool m_bPsd = false;
    QString m_strPath;

    // What every paint draws: the picture at DrawnRect, clipped to ClipRect.
    const QImage& Picture() const { return m_picture; }
    QRect DrawnRect() const { return m_drawn; }
    QRect ClipRect() const { return m_clip; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void loadPicture(QRect pictureControl);
    void loadPsd(QRect pictureControl);
    void loadNative();

    QImage m_picture;
    QRect m_drawn;
    QRect m_clip;
    QTimer m_closeTimer;
};

// The open dialog: several files at once, a must-exist check, and a short preview of each
// file the user highlights. Picking a type rewrites the typed name's extension as the save
// dialog does; the first highlight after it shows no preview.
class Dlg_VqdFile : public CDlg_XoFile {
    Q_OBJECT
public:
    Dlg_VqdFile(QWidget* parent, const QString& title);

    // The accept button reads "열기" when set, else "저장".
    bool m_bOpenMode = true;

    // name: a file of the dialog's folder; a name without '.' shows nothing.
    void ShowPreview(const QString& name);
    bool IsPreviewOn() const { return m_bPreviewOn; }
    int PreviewCount() const { return m_nPreviews; }
    QString PreviewPath() const { return m_strPreviewPath; }
    CDlg_PreView* CurrentPreview() const { return m_preview; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onCurrentChanged(const QString& path);

    bool m_bPreviewOn = true;
    QString m_strLastItem; // the path previewed last stands for the list item
    QString m_strPreviewPath;
    int m_nPreviews = 0;
    QPointer<CDlg_PreView> m_preview;
};

using RunModalDialog = std::function<int(QDialog&)>;

// The open command through the open dialog: starts in lastFolder (startFolder when that is
// empty) on "모든그림형식"; on OK the chosen paths in the dialog's order, and lastFolder
// is emptied.
std::vector<std::u16string> OpenWithFileDialog(QWidget* parent, std::u16string& lastFolder,
                                               const std::u16string& startFolder,
                                               const RunModalDialog& runModal = {});
