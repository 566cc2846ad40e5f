/*
 * Extends QSlider with a painted selection range and a signal for each time the thumb comes to
 * rest. The input handlers let QSlider act first, so value() is already the new one when
 * releasedCapture is emitted. Painting likewise lays the selection over the finished slider.
 */
#include "movie/MovieSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>

CMovieSlider::CMovieSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {}

void CMovieSlider::SetSelection(int start, int end) {
    // Kept without ordering or clamping; paintEvent does both on every paint, so the slider's
    // range may change later without losing the ends.
    m_selStart = start;
    m_selEnd = end;
    update();
}

void CMovieSlider::SetShowSelection(bool show) {
    m_showSelection = show;
    update();
}

void CMovieSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    // Sent even if the value did not change, unlike for keys and the wheel.
    if (event->button() == Qt::LeftButton) emit releasedCapture();
}

void CMovieSlider::keyPressEvent(QKeyEvent* event) {
    const int before = value();
    QSlider::keyPressEvent(event);
    // A key that moves nothing, such as one pressed at the end of the range, sends no signal.
    if (value() != before) emit releasedCapture();
}

void CMovieSlider::wheelEvent(QWheelEvent* event) {
    const int before = value();
    QSlider::wheelEvent(event);
    if (value() != before) emit releasedCapture();
}

void CMovieSlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (!m_showSelection || maximum() <= minimum()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int span = orientation() == Qt::Horizontal ? groove.width() : groove.height();
    auto at = [&](int value) {
        const int clamped = std::clamp(value, minimum(), maximum());
        // With a range of 0 to 100 and a groove 200 pixels long, 25 lies at 50, or at 150 when the
        // appearance is inverted.
        return QStyle::sliderPositionFromValue(minimum(), maximum(), clamped, span,
                                               invertedAppearance());
    };
    // Ordering the pixels rather than the values covers both swapped ends and an inverted slider.
    const int a = std::min(at(m_selStart), at(m_selEnd));
    const int b = std::max(at(m_selStart), at(m_selEnd));
    QPainter painter(this);
    const QColor band(0x33, 0x66, 0xCC);
    if (orientation() == Qt::Horizontal) {
        const int y = groove.center().y();
        // At least one pixel wide, so a selection whose ends meet can still be seen.
        painter.fillRect(QRect(groove.left() + a, y - 1, std::max(1, b - a), 3), band);
        painter.drawLine(groove.left() + a, y - 4, groove.left() + a, y + 4);
        painter.drawLine(groove.left() + b, y - 4, groove.left() + b, y + 4);
    } else {
        const int x = groove.center().x();
        painter.fillRect(QRect(x - 1, groove.top() + a, 3, std::max(1, b - a)), band);
    }
}
