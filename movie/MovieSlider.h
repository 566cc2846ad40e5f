#pragma once

#include <QSlider>

// The maker's trackbar: a slider that can keep and paint a selection range (start, end)
// next to its thumb, and that reports every time the thumb comes to rest: the end of a
// mouse capture (the thumb dragged or the groove clicked), a key or a turn of the wheel
// that moved it. The ends are kept as given, unordered.
class CMovieSlider : public QSlider {
    Q_OBJECT
public:
    explicit CMovieSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    void SetSelection(int start, int end);
    int SelectionStart() const { return m_selStart; }
    int SelectionEnd() const { return m_selEnd; }
    // Whether the selection band is drawn.
    void SetShowSelection(bool show);

signals:
    // The mouse button came up after the slider took it, or a key or the wheel moved the
    // thumb.
    void releasedCapture();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_selStart = 0;
    int m_selEnd = 0;
    bool m_showSelection = false;
};
