#pragma once

#include <QPoint>

// What the main frame asks of a canvas view besides DocumentView: the left-button release
// of a rectangle selection that ended outside the view.
class CanvasMouseTarget {
public:
    virtual ~CanvasMouseTarget() = default;
    virtual void OnLButtonUp(unsigned flags, const QPoint& point) = 0;
};
