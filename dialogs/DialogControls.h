#pragma once

#include "platform/Colour.h"
#include "platform/qt/QtColour.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/SliderEditPair.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class FrameWindows;
class UiResources;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QToolButton;

// The parts the parameter dialogs share. Also here through the includes above: the shaded
// button with its named shadings and grey (ApplyShade, kDialogShade, kButtonGrey),
// SliderEditPair, the slider and its value edit whose release counts for a thumb drag and
// a groove click alike, and the colour conversions ToQColor and ToColorRef. Integers typed
// in edits are read with ParseEditInt (dialogs/EffectStrip.h); the shared texts are in
// res/DialogTexts.h.
//
// In a dialog, for example:
//   auto* size = new SliderEditPair(m_sliderSize, m_editSize, this);
//   size->onReleased = [this](int v) { m_nSize = v; m_editSize->setText(QString::number(v)); };
//   size->onEdited = [this](const QString& t) { m_nSize = ParseEditInt(t); };
//   connect(m_spinAngle, &CSpinArrows::deltaPos, this,
//           [this](int delta) { SetAngle(m_nAngle + CSpinArrows::Step(delta)); });
//   { const ExchangeGuard guard(this); m_editSize->setText(...); }   // UpdateData(FALSE)

// ---- Spin arrows

// An up-down control without a buddy edit, as the dialogs use it: it only reports a step,
// and the dialog changes, clamps and writes back its own value. Under the control's default
// range the upper arrow reports a delta of -1 and the lower one +1, so a positive delta
// lowers the value. Held arrows repeat; the Up and Down keys step too.
class CSpinArrows : public QWidget {
    Q_OBJECT
public:
    explicit CSpinArrows(QWidget* parent = nullptr);

    // +1 for a delta of 0 or less (the upper arrow), -1 for a positive one (the lower).
    static int Step(int delta) { return delta > 0 ? -1 : 1; }

    // The upper (true) or lower arrow, for tests that click them.
    QToolButton* Arrow(bool upper) const { return upper ? m_up : m_down; }

signals:
    // One step of an arrow: -1 for the upper arrow, +1 for the lower.
    void deltaPos(int delta);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

// ---- Static labels

// Every label of the program's windows lets the mouse through to what lies under it, as a
// static control does, so a check box or slider laid under a label still takes its clicks.
// Puts the rule in force once for the whole application, for the labels made before and
// after alike. A label that takes the mouse itself is left alone: one marked with
// SetLabelTakesClicks (shell/qt/SmallControls.h), one with links or selectable text, and a
// label that is a window of its own (a tooltip).
void LetClicksThroughStaticLabels();

// ---- Rectangles

// A control's rectangle given as left, top, right, bottom, the right and bottom edges
// outside, as the dialog templates give them.
QRect EdgeRect(int left, int top, int right, int bottom);

// ---- Shaded buttons

// A dialog's push button at rect, named by its number, in the dialogs' grey shading.
CShadeButton* MakeGreyButton(QWidget* parent, int id, const QString& caption, const QRect& rect);

// ---- Dialog units

// Converts a template's dialog units into pixels of the template's font: a horizontal
// unit is a quarter of the font's average character width, a vertical one an eighth of
// its height; each coordinate converts on its own.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& templateFont);

    // The font a template names, e.g. TemplateFont("굴림체", 9).
    static QFont TemplateFont(const QString& face, int points);

    int BaseX() const { return m_baseX; } // the average character width, at least 1
    int BaseY() const { return m_baseY; } // the character height, at least 1
    int X(int units) const { return units * m_baseX / 4; } // a horizontal length or position
    int Y(int units) const { return units * m_baseY / 8; } // a vertical length or position
    QRect Rect(int x, int y, int width, int height) const; // a template rectangle in pixels

private:
    int m_baseX;
    int m_baseY;
};

// ---- Data exchange

// While it lives, the given controls send no signals, so values written into them (the
// exchange from the fields to the controls) do not come back as the user's changes. Each
// control's earlier blocked state returns at the end, so guards nest.
class ExchangeGuard {
public:
    explicit ExchangeGuard(std::initializer_list<QObject*> controls);
    // Every control of a dialog (its child widgets, at any depth).
    explicit ExchangeGuard(QWidget* dialog);
    ~ExchangeGuard();
    ExchangeGuard(const ExchangeGuard&) = delete;
    ExchangeGuard& operator=(const ExchangeGuard&) = delete;

private:
    void block(QObject* control);
    std::vector<std::pair<QObject*, bool>> m_wasBlocked;
};

// ---- Keys

// Enter in a dialog: a focused button takes it as its own press (Cancel cancels), anywhere
// else it runs ok. True when the key was Enter and is used up.
bool HandleDialogEnter(QWidget& dialog, const QKeyEvent& event, const std::function<void()>& ok);

// A whole decimal number as a dialog field takes it: blanks around, an optional sign,
// digits and nothing else; nothing otherwise. Values past the int range come back held at
// its limits.
std::optional<int> ParseWholeInt(const QString& text);
// Why a typed integer field is refused at OK: "정수를 입력하세요." for a text that is no
// whole number, the range text for one outside minimum..maximum (the "at least" text
// when maximum is INT_MAX); empty when the value is accepted.
QString IntegerFieldRefusal(const QString& text, int minimum, int maximum);

// "%d ~ %d 사이의 정수를 입력하세요." with the field's range filled in.
QString IntegerBetweenText(int minimum, int maximum);
// "%d 이상의 정수를 입력하세요." with the field's minimum filled in.
QString IntegerAtLeastText(int minimum);

// ---- Font lists

// The faces the text and calendar dialogs list: the scalable ones standing for TrueType,
// greatest name first by code units, duplicates kept.
QStringList TrueTypeFaces();

// ---- Colour swatch

// Asks for a colour seeded with the current one; nothing on Cancel.
using ColourChooser = std::function<std::optional<ColorRef>(ColorRef current)>;

// The frame's colour chooser (its colour dialog); null when there is no frame.
ColourChooser FrameColourChooser(UiResources* frame);

// A colour swatch is a rectangle of the dialog's own client area, painted by its paint
// handler and asked by its press handler, as the dialogs draw them.
// Fills rect (right and bottom outside) with colour, framed in the palette's shadow colour.
void PaintColourSwatch(QPainter& painter, const Rect& rect, ColorRef colour);
// A left press inside rect asks chooser (Qt's colour dialog over parent when null) and
// writes an answer into colour; true when the press was inside, answered or not.
bool PressColourSwatch(const QMouseEvent& event, const Rect& rect, ColorRef& colour,
                       const ColourChooser& chooser, QWidget* parent);

// ---- Direction dial

// The direction, in whole degrees, of the point (x, y) seen from a dial's centre: 0 level
// on the right, 89 straight above, 179 level on the left, 270 straight below, up to 359
// just below the right-hand side. The shadow and rotation dials both read the pointer
// with it, so a drag means the same turn in either window.
int AngleFromPoint(int cx, int cy, int x, int y);

// ---- Window placement

// What a window placed by its rule keeps clear of, in screen coordinates: it stays on the
// screen and off the menu bar always, off the picture where the screen has room, and
// otherwise off the picture's corners at least (the frame tools grip them there).
struct WindowRoom {
    QRect screen;
    QRect menuBar;
    QRect picture;
};
// The top-left of a window frame wanted at its rule's place, moved the least to keep
// clear of room; the rule's place when nothing is in the way.
QPoint ClearPlace(const QRect& wanted, const WindowRoom& room);
// The room of the frame's main window: its screen, its menu bar and the picture of its
// active view as far as the view shows it.
WindowRoom FrameRoom(FrameWindows& frame);
// Moves window (its frame's top-left) to rulePlace, then the least to keep clear of the
// frame's room.
void PlaceClearOfFrame(QWidget& window, QPoint rulePlace, FrameWindows& frame);
// From now on every showing of window keeps it clear of the frame's room, starting from
// its rule's place: where the window stands when it is shown, or where its rule last put
// it when only this placement moved it since.
void KeepClearOfFrame(QWidget& window, FrameWindows& frame);
