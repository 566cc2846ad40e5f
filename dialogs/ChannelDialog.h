#pragma once

#include "platform/Surface.h"

#include <QDialog>
#include <QFont>

#include <array>

class CVemoDoc;
class FrameWindows;
class QLabel;
class QPushButton;
struct ChannelPictures;

// The channel viewer: the work image and the current layer's red, green and blue as
// 50 x 50 thumbnails in four rows. A click on a row puts that row's picture into layer
// slot 0 through the document.
class CDlg_CHANNEL : public QDialog {
    Q_OBJECT
public:
    static constexpr int kThumbSize = 50;

    CDlg_CHANNEL(FrameWindows& windows, ChannelPictures& pictures, const QFont& uiFont,
                 QWidget* parent = nullptr);

    int m_nSelRow = -1;

    int exec() override;
    void OnInitDialog();
    void PutRowIntoDocument(int row);

    // Row 0..3's thumbnail; empty when the row has no picture.
    const Surface& Thumbnail(int row) const { return m_thumbs[size_t(row)]; }
    QLabel* RowLabel(int row) const { return m_stRowLabel[size_t(row)]; }
    // The client rectangle a click selects row k in (bounds excluded).
    static QRect RowFrame(int row) { return QRect(110, 40 + 55 * row, 230, 50); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void MakeThumbnails();

    FrameWindows& m_windows;
    ChannelPictures& m_pictures;
    QFont m_fontUI;
    bool m_initialised = false;
    std::array<QPushButton*, 4> m_btnRow{};
    QLabel* m_stTitle = nullptr;
    std::array<QLabel*, 4> m_stRowLabel{};
    std::array<Surface, 4> m_thumbs;
};
