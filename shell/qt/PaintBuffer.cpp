/*
 * Buffers one paint in memory: the constructor whitens a surface, callers draw into it, and the
 * destructor copies it to the target, which must still be alive and paintable then.
 */
#include "shell/qt/PaintBuffer.h"

#include <QBrush>
#include <QColor>
#include <QMdiArea>
#include <QPainter>

namespace {
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
}

// The right and bottom edges are exclusive, one more than QRect's own: left 10 and width 5 give
// 15, where right() gives 14.
PaintBuffer::PaintBuffer(QPaintDevice* target, const QRect& exposed)
    : m_pTarget(target),
      m_rcBuffer{exposed.left(), exposed.top(), exposed.left() + exposed.width(),
                 exposed.top() + exposed.height()},
      m_surface(exposed.width(), exposed.height()) {
    m_surface.FillRect(Rect{0, 0, m_surface.Width(), m_surface.Height()}, kOpaqueWhite);
}

PaintBuffer::~PaintBuffer() {
    if (!m_pTarget || m_surface.IsEmpty()) return;
    // The image borrows the surface's bytes without copying them.
    const QImage image(m_surface.Bytes(), m_surface.Width(), m_surface.Height(),
                       m_surface.StrideBytes(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(m_pTarget);
    // Source mode replaces the device's pixels, so alpha in the surface is not blended.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(m_rcBuffer.left, m_rcBuffer.top), image);
}

void PaintBuffer::FillRect(const Rect& rect, uint32_t pixel) {
    const Point o = Offset();
    m_surface.FillRect(Rect{rect.left + o.x, rect.top + o.y, rect.right + o.x, rect.bottom + o.y},
                       pixel);
}

void SetWorkspaceBackground(QMdiArea& area) {
    area.setBackground(QBrush(QColor::fromRgb(kWorkspaceColour)));
}
