#pragma once

#include "platform/Colour.h"
#include "platform/Surface.h"

#include <QImage>
#include <QRect>

class QMdiArea;
class QPaintDevice;

// Stands in for the paint device during one paint: everything is drawn into a white
// Surface the size of the exposed rectangle, and the surface goes to the device with one
// drawImage when the object ends. The surface's (0, 0) is the exposed rectangle's top-left,
// so a point of the device lands at point + Offset() in the surface. Printing draws
// straight to the printer and makes none.
class PaintBuffer {
public:
    PaintBuffer(QPaintDevice* target, const QRect& exposed);
    ~PaintBuffer();
    PaintBuffer(const PaintBuffer&) = delete;
    PaintBuffer& operator=(const PaintBuffer&) = delete;

    Surface& GetSurface() { return m_surface; }
    // The exposed rectangle in the device's coordinates.
    const Rect& BufferRect() const { return m_rcBuffer; }
    Point Offset() const { return Point{-m_rcBuffer.left, -m_rcBuffer.top}; }
    // Fills a rectangle given in the device's coordinates.
    void FillRect(const Rect& rect, uint32_t pixel);

private:
    QPaintDevice* m_pTarget;
    Rect m_rcBuffer;
    Surface m_surface;
};

// The empty workspace behind the document windows: flat light grey.
inline constexpr uint32_t kWorkspaceColour = 0xDCDCDC;
void SetWorkspaceBackground(QMdiArea& area);
