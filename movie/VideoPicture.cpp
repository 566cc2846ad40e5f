/*
 * Draws the current image over a frame widget, stretched to its contents, and watches that frame's
 * resize events through an event filter to keep the same size.
 */
#include "movie/VideoPicture.h"

#include <QEvent>
#include <QPainter>

VideoPicture::VideoPicture(QWidget* frame) : QWidget(frame) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (frame) PlaceIn(frame);
}

void VideoPicture::PlaceIn(QWidget* frame) {
    if (!frame) return;
    if (parentWidget() != frame) {
        if (parentWidget()) parentWidget()->removeEventFilter(this);
        // Changing the parent hides a widget, hence the show() at the end.
        setParent(frame);
    }
    frame->removeEventFilter(this);
    frame->installEventFilter(this);
    setGeometry(frame->contentsRect());
    show();
}

void VideoPicture::SetPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void VideoPicture::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(rect(), m_picture);
}

bool VideoPicture::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->contentsRect());
    // False lets the frame handle its own events too.
    return false;
}
