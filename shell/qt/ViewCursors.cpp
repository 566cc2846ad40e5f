/*
 * Supplies the cursor for a tool's cursor ID. ViewCursor asks the artwork first and otherwise
 * takes a picture drawn here on a transparent 32 by 32 pixmap, kept for later requests. A drawing
 * is a single path, gathered in a switch on the ID and stroked once at the end, together with the
 * hot spot that suits its shape. Pixmaps and cursors need Qt's GUI application, so the first call
 * has to come after that exists.
 */
#include "shell/qt/ViewCursors.h"

#include "res/CommandIds.h"
#include "res/ResourceIds.h"
#include "shell/qt/Artwork.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Black strokes with a white rim, so that a cursor shows on any picture.
void strokeTwice(QPainter& p, const QPainterPath& path) {
    p.setBrush(Qt::NoBrush);
    // The order matters: the white stroke, 3 wide, goes down first and the black one, 1 wide,
    // covers its middle, which leaves about one pixel of white on either side. The other way
    // round, the white would hide the black.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QCursor drawCursor(int resource) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The middle of the pixmap serves the symmetric shapes; a case whose working point lies
    // elsewhere sets its own.
    int hotX = 16, hotY = 16;
    switch (resource) {
    case CursorId::kText: // an I-beam with a small T
        path.moveTo(12, 6);
        path.lineTo(20, 6);
        path.moveTo(16, 6);
        path.lineTo(16, 26);
        path.moveTo(12, 26);
        path.lineTo(20, 26);
        path.moveTo(22, 10);
        path.lineTo(28, 10);
        path.moveTo(25, 10);
        path.lineTo(25, 16);
        break;
    case CursorId::kPointHandle: // a small square on a cross
        path.moveTo(16, 4);
        path.lineTo(16, 28);
        path.moveTo(4, 16);
        path.lineTo(28, 16);
        path.addRect(12, 12, 8, 8);
        break;
    case CursorId::kMove: // four arrows
        path.moveTo(16, 3);
        path.lineTo(16, 29);
        path.moveTo(3, 16);
        path.lineTo(29, 16);
        path.moveTo(12, 7);
        path.lineTo(16, 3);
        path.lineTo(20, 7);
        path.moveTo(12, 25);
        path.lineTo(16, 29);
        path.lineTo(20, 25);
        path.moveTo(7, 12);
        path.lineTo(3, 16);
        path.lineTo(7, 20);
        path.moveTo(25, 12);
        path.lineTo(29, 16);
        path.lineTo(25, 20);
        break;
    case CursorId::kColourPick: // a dropper whose tip is the hot spot
        path.moveTo(3, 29);
        path.lineTo(18, 14);
        path.moveTo(15, 11);
        path.lineTo(21, 17);
        path.addEllipse(19, 5, 8, 8);
        hotX = 3;
        hotY = 29;
        break;
    case CursorId::kStretch: // a circle with arrows in and out
        path.addEllipse(8, 8, 16, 16);
        path.moveTo(16, 2);
        path.lineTo(16, 8);
        path.moveTo(16, 24);
        path.lineTo(16, 30);
        break;
    case CursorId::kZoom: // a lens with a plus
        path.addEllipse(4, 4, 16, 16);
        path.moveTo(18, 18);
        path.lineTo(28, 28);
        path.moveTo(8, 12);
        path.lineTo(16, 12);
        path.moveTo(12, 8);
        path.lineTo(12, 16);
        // The centre of the lens, not of the pixmap: the ellipse starts at 4 and is 16 wide, so 4
        // + 16 / 2 = 12.
        hotX = 12;
        hotY = 12;
        break;
    case CursorId::kEraser: // a tilted block
        path.moveTo(4, 22);
        path.lineTo(16, 10);
        path.lineTo(24, 18);
        path.lineTo(12, 30);
        path.closeSubpath();
        // The middle of the block's lower left edge, which runs from (12, 30) to (4, 22).
        hotX = 8;
        hotY = 26;
        break;
    case CursorId::kFrameSize: // a diagonal double arrow
        path.moveTo(6, 6);
        path.lineTo(26, 26);
        path.moveTo(6, 13);
        path.lineTo(6, 6);
        path.lineTo(13, 6);
        path.moveTo(19, 26);
        path.lineTo(26, 26);
        path.lineTo(26, 19);
        break;
    case CursorId::kBalloon: // a speech bubble
        path.addEllipse(6, 4, 22, 16);
        path.moveTo(10, 18);
        path.lineTo(4, 28);
        path.lineTo(16, 20);
        hotX = 4;
        hotY = 28;
        break;
    case CursorId::kProgram: // an arrow with a dot
        path.moveTo(2, 2);
        path.lineTo(2, 22);
        path.lineTo(8, 16);
        path.lineTo(14, 26);
        path.lineTo(17, 24);
        path.lineTo(12, 14);
        path.lineTo(20, 14);
        path.closeSubpath();
        path.addEllipse(22, 22, 6, 6);
        hotX = 2;
        hotY = 2;
        break;
    default:
        return QCursor(Qt::CrossCursor);
    }
    strokeTwice(p, path);
    // The painter has to let go of the pixmap before the cursor takes its copy.
    p.end();
    return QCursor(pixmap, hotX, hotY);
}

} // namespace

QCursor ViewCursor(int resource) {
    if (HasArtCursor(resource)) return ArtCursor(resource);
    // Keeps only what drawCursor returned, the cross for an unknown ID included. The artwork is
    // asked again on each call, so it takes precedence even over a cursor already drawn.
    static QHash<int, QCursor> made;
    auto it = made.find(resource);
    if (it == made.end()) it = made.insert(resource, drawCursor(resource));
    return *it;
}
