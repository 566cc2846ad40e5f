#pragma once

#include "platform/Colour.h"

#include <QFont>
#include <QRect>
#include <QString>

class CVemoDoc;
class FrameWindows;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;

// Small pieces the adjustment dialogs (brightness, colour, histogram, shadow, channels)
// build their controls from; each control's object name is its number.

// The edits of these dialogs read at most four characters ("-255"), so what is previewed
// is what OK takes.
constexpr int kAdjustEditChars = 4;
// Template edits whose size the dialogs leave alone: wide enough for "-255".
constexpr int kAdjustEditWidth = 40;
constexpr int kAdjustEditHeight = 20;

// A static text at rect; presses go through it to the dialog, as through every static
// label (LetClicksThroughStaticLabels).
QLabel* MakeStatic(QWidget* parent, int id, const QString& caption, const QRect& rect,
                   const QFont& font, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// A horizontal slider with ticks below it.
QSlider* MakeTickSlider(QWidget* parent, int id, const QRect& rect, int minimum, int maximum,
                        int page, int tick, int line);
QLineEdit* MakeValueEdit(QWidget* parent, int id, const QRect& rect, const QFont& font,
                         int maxChars = 0);

// The frame's active document with a valid current layer, or null.
CVemoDoc* ActiveDocument(FrameWindows& frame);
// The committed current layer back with a repaint, when there is an active document.
void RestoreActiveLayer(FrameWindows& frame);
