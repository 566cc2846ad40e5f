#pragma once

#include "dialogs/DialogControls.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <map>

class CShadeButton;
class QLabel;
class QWidget;

// The controls the tool windows make at run time, named by their number, at client
// rectangles given as left, top, right, bottom (EdgeRect, dialogs/DialogControls.h).
// An icon button with its icon centred and an optional tooltip; the caller shades it once
// it has its size.
CShadeButton* MakeIconButton(QWidget* window, int id, const QRect& rect, int icon,
                             const QString& tip);
CShadeButton* MakeTextButton(QWidget* window, int id, const QRect& rect, const QString& caption,
                             const QFont& font);
// A label (number 5000); the mouse goes through it to the window, as through every static
// label (LetClicksThroughStaticLabels).
QLabel* MakeLabel(QWidget* window, const QString& text, const QRect& rect, const QFont& font,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);

// The icons of a window's tool buttons, as the window and the frame's tool selection give
// them; each is remembered, so the window can tell which picture a button shows.
class ToolButtonIcons {
public:
    void Set(CShadeButton* button, int position, int icon);
    // The icon last given to position, 0 for none.
    int Get(int position) const;

private:
    std::map<int, int> m_icons;
};
