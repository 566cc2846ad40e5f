#pragma once

#include <QDialog>
#include <QFont>

#include <array>
#include <cstdint>

class BarPlacement;
class CShadeButton;
class FrameWindows;
class QCheckBox;
class QLabel;

// The levels command's dialog: the histogram of the current layer for the luminance or
// one colour, its largest count and range of levels, and two markers under it. A
// release over the marker strip stretches the marked range of the channel onto 0..255,
// always from the committed layer; the command records the last stretch on OK.
class CDlg_Histogram : public QDialog {
    Q_OBJECT
public:
    // The strip the markers move in, client pixels, right and bottom outside.
    static constexpr int kStripLeft = 10, kStripTop = 145, kStripRight = 266, kStripBottom = 155;

    CDlg_Histogram(const BarPlacement& placement, FrameWindows& windows, const QFont& uiFont,
                   const QFont& smallFont, QWidget* parent = nullptr);

    int32_t m_anHist[4][256] = {};
    int m_nChannel = 0;
    std::array<int32_t, 4> m_anMaxCount{};
    std::array<int32_t, 4> m_anLowLevel{};
    std::array<int32_t, 4> m_anHighLevel{};
    int m_nMarkLow = 0;
    int m_nMarkHigh = 255;

    int exec() override;
    void OnInitDialog();
    void OnChannel(int channel);
    void PlaceMarkers();
    void reject() override;

    QCheckBox* ChannelBox(int channel) const { return m_chk[size_t(channel)]; }
    QLabel* MaxCountLabel() const { return m_stMaxCount; }
    QLabel* RangeLabel() const { return m_stRange; }
    QLabel* Marker(bool high) const { return high ? m_stMarkHigh : m_stMarkLow; }
    QLabel* Level(bool high) const { return high ? m_stLevelHigh : m_stLevelLow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static bool InStrip(QPoint p);
    void MoveMarker(int x);
    void ShowChannelTexts();

    const BarPlacement& m_placement;
    FrameWindows& m_windows;
    QFont m_fontUI;
    QFont m_fontSmall;
    bool m_initialised = false;
    bool m_bHasHistogram = false;
    std::array<QCheckBox*, 4> m_chk{};
    CShadeButton* m_btnOK = nullptr;
    CShadeButton* m_btnCancel = nullptr;
    QLabel* m_stMaxCount = nullptr;
    QLabel* m_stRange = nullptr;
    QLabel* m_stMarkLow = nullptr;
    QLabel* m_stMarkHigh = nullptr;
    QLabel* m_stLevelLow = nullptr;
    QLabel* m_stLevelHigh = nullptr;
};
