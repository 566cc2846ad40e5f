/*
 * Supplies the shared behaviour of the parameter dialogs: label click-through, spin arrows,
 * template unit conversion, signal blocking, integer checks, colour swatches, the dial's angle and
 * window placement. The placement functions form one chain: KeepClearOfFrame hangs a ClearPlacer
 * on a window, its Show event leads to PlaceClearOfFrame, which measures the window with frameRect
 * and the surroundings with FrameRoom, and ClearPlace then chooses the spot by arithmetic on
 * rectangles alone. The other groups stand on their own and can be changed separately.
 */
#include "dialogs/DialogControls.h"

#include "document/DocumentView.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/qt/QtText.h"
#include "res/DialogTexts.h"
#include "shell/qt/ShadeButton.h"
#include "shell/qt/SmallControls.h"
#include "shell/qt/UiResources.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A held arrow waits half a second, then steps ten times a second.
constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatIntervalMs = 100;

// Judged by the text: "<a " counts as a link unless the format is plain text, where the markup
// would be shown literally.
bool hasLinks(const QLabel& label) {
    return label.openExternalLinks() || (label.textFormat() != Qt::PlainText &&
                                         label.text().contains(u"<a "_qs, Qt::CaseInsensitive));
}

bool isStaticLabel(const QLabel& label) {
    if (label.isWindow() || LabelTakesClicks(label) || hasLinks(label)) return false;
    return !(label.textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextEditable));
}

// The attribute is set here and not cleared again, and the label is judged as it stands at this
// moment, so marks, links and selection flags have to be in place before the label is polished.
void applyStaticLabelRule(QWidget* widget) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (label && isStaticLabel(*label)) label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Every widget is polished before it is first shown, and so before any click can reach it.
class StaticLabelRule : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An application filter also sees the events of plain objects; the isWidgetType test is
        // what makes the static_cast valid.
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            applyStaticLabelRule(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

// ---- Static labels

void LetClicksThroughStaticLabels() {
    static QPointer<QObject> rule; // goes with the application that holds it
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application nothing is installed and a later call can still do it; while the rule
    // lives, further calls do nothing.
    if (!application || rule) return;
    rule = new StaticLabelRule(application);
    application->installEventFilter(rule);
    // Widgets polished before the filter was installed may get no further Polish event, so they
    // are handled directly.
    for (QWidget* widget : QApplication::allWidgets())
        applyStaticLabelRule(widget);
}

// ---- CSpinArrows

CSpinArrows::CSpinArrows(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    // The control itself takes the focus and its two buttons refuse it, so the arrow keys arrive
    // in keyPressEvent below.
    setFocusPolicy(Qt::TabFocus);
    const std::pair<QToolButton*, int> arrows[2] = {{m_up, -1}, {m_down, 1}};
    for (auto [arrow, delta] : arrows) {
        arrow->setArrowType(arrow == m_up ? Qt::UpArrow : Qt::DownArrow);
        arrow->setAutoRepeat(true);
        arrow->setAutoRepeatDelay(kRepeatDelayMs);
        arrow->setAutoRepeatInterval(kRepeatIntervalMs);
        arrow->setFocusPolicy(Qt::NoFocus);
        // Auto-repeat emits clicked for each repeat, so a held arrow needs no timer of its own.
        // The delta is copied into the lambda because the loop variable is gone when it runs.
        connect(arrow, &QToolButton::clicked, this, [this, d = delta] { emit deltaPos(d); });
    }
}

void CSpinArrows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11, leaving no gap.
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    m_down->setGeometry(0, upper, width(), height() - upper);
}

// Other keys go to the base class, which ignores them so that the parent dialog can still handle
// them.
void CSpinArrows::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up)
        emit deltaPos(-1);
    else if (event->key() == Qt::Key_Down)
        emit deltaPos(1);
    else
        QWidget::keyPressEvent(event);
}

// ---- DialogUnits

DialogUnits::DialogUnits(const QFont& templateFont) {
    // Both bases are held at 1 or more, so a font reporting zero metrics cannot collapse every
    // control to nothing.
    const QFontMetrics metrics(templateFont);
    m_baseX = std::max(1, metrics.averageCharWidth());
    m_baseY = std::max(1, metrics.height());
}

QFont DialogUnits::TemplateFont(const QString& face, int points) {
    QFont font(face);
    font.setPointSize(points);
    return font;
}

// Position and size are rounded down separately, so a right edge can differ from the converted
// edge. With a base width of 6, x 5 and width 5 each give 7 and end at 14, while X(10) is 15.
QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

// ---- ExchangeGuard

ExchangeGuard::ExchangeGuard(std::initializer_list<QObject*> controls) {
    for (QObject* control : controls)
        block(control);
}

ExchangeGuard::ExchangeGuard(QWidget* dialog) {
    // The search is recursive and finds widgets only; the dialog itself and its non-widget
    // children keep sending signals.
    const QList<QWidget*> controls = dialog->findChildren<QWidget*>();
    for (QWidget* control : controls)
        block(control);
}

// Null entries are skipped. The guard keeps plain pointers, so a control must outlive the guard
// that blocks it.
void ExchangeGuard::block(QObject* control) {
    if (control) m_wasBlocked.emplace_back(control, control->blockSignals(true));
}

// Undone in reverse because a control may be listed twice: its first entry holds false and its
// second true. Going backwards ends on false, while going forwards would leave the control
// blocked.
ExchangeGuard::~ExchangeGuard() {
    for (auto it = m_wasBlocked.rbegin(); it != m_wasBlocked.rend(); ++it)
        it->first->blockSignals(it->second);
}

// Checks the shape first and leaves the conversion to ParseEditInt. " -5 " passes, while "12a", an
// empty text and a lone "-" give nothing. Only the digits 0 to 9 are accepted, not other Unicode
// digits.
std::optional<int> ParseWholeInt(const QString& raw) {
    const QString t = raw.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    if (i == t.size()) return std::nullopt;
    for (qsizetype k = i; k < t.size(); ++k)
        if (t[k] < u'0' || t[k] > u'9') return std::nullopt;
    return ParseEditInt(t);
}

// The number test comes before the range test. With 1..100, "abc" gets the integer text, "0" the
// range text and "100" an empty string, since both limits are included.
QString IntegerFieldRefusal(const QString& typed, int minimum, int maximum) {
    const std::optional<int> value = ParseWholeInt(typed);
    if (!value) return ToQString(DialogText::kEnterInteger);
    if (*value >= minimum && *value <= maximum) return QString();
    return maximum == INT_MAX ? IntegerAtLeastText(minimum) : IntegerBetweenText(minimum, maximum);
}

// The translated text serves as a printf format, so it must hold exactly two %d, minimum first;
// nothing checks this at run time. The temporary UTF-8 buffer lives until the call has returned.
QString IntegerBetweenText(int minimum, int maximum) {
    return QString::asprintf(ToQString(DialogText::kEnterIntegerBetween).toUtf8().constData(),
                             minimum, maximum);
}

QString IntegerAtLeastText(int minimum) {
    return QString::asprintf(ToQString(DialogText::kEnterIntegerAtLeast).toUtf8().constData(),
                             minimum);
}

// ---- Font lists

QStringList TrueTypeFaces() {
    QStringList faces;
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families)
        if (QFontDatabase::isScalable(family)) faces.push_back(family);
    // The comparison is turned round to sort downwards, and the stable sort keeps equal names in
    // the order they were found.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const QString& a, const QString& b) { return b < a; });
    return faces;
}

// ---- Colour swatch

ColourChooser FrameColourChooser(UiResources* frame) {
    // An empty chooser makes PressColourSwatch fall back to Qt's dialog. Otherwise the lambda
    // keeps the plain pointer, so the frame must outlive the chooser.
    if (!frame) return {};
    return [frame](ColorRef colour) { return frame->ChooseColour(colour); };
}

void PaintColourSwatch(QPainter& painter, const Rect& rect, ColorRef colour) {
    painter.save();
    painter.setPen(QPalette().color(QPalette::Mid));
    painter.setBrush(ToQColor(colour));
    // An outline one pixel wide reaches one pixel past the given size, hence the -1: a swatch from
    // 10 to 30 paints pixels 10 to 29, the same ones PressColourSwatch accepts.
    painter.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
    painter.restore();
}

bool PressColourSwatch(const QMouseEvent& event, const Rect& rect, ColorRef& colour,
                       const ColourChooser& chooser, QWidget* parent) {
    const QPoint at = event.position().toPoint();
    if (event.button() != Qt::LeftButton || at.x() < rect.left || at.x() >= rect.right ||
        at.y() < rect.top || at.y() >= rect.bottom)
        return false;
    std::optional<ColorRef> chosen;
    if (chooser) {
        chosen = chooser(colour);
    } else {
        const QColor picked = QColorDialog::getColor(ToQColor(colour), parent);
        if (picked.isValid()) chosen = ToColorRef(picked);
    }
    // A cancelled dialog leaves colour untouched, yet the press still counts as used; a caller
    // that must know of a change has to compare the colour itself.
    if (chosen) colour = *chosen;
    return true;
}

bool HandleDialogEnter(QWidget& dialog, const QKeyEvent& event, const std::function<void()>& ok) {
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
    // Any QAbstractButton counts, so Enter on a focused check box toggles it instead of running
    // ok. With no focus widget the cast gives null and ok runs.
    if (auto* button = qobject_cast<QAbstractButton*>(dialog.focusWidget()))
        button->click();
    else
        ok();
    return true;
}

// Differences are taken from the point to the centre, with y growing downwards, and the result is
// cut to whole degrees. Straight above gives atan2 = pi/2, which 3.14 turns into about 90.05, so
// 180 - 90.05 is cut to 89. The centre itself counts as slightly above and also gives 89.
int AngleFromPoint(int cx, int cy, int x, int y) {
    const double dx = double(cx) - double(x);
    double dy = double(cy) - double(y);
    // Level with the centre, atan2 would flip between +180 and -180 on the left side.
    if (std::fabs(dy) < 0.01) dy = 0.1;
    // The dials have always turned with 3.14 for pi; stored directions depend on it.
    return int(180.0 - std::atan2(dy, dx) / 3.14 * 180.0);
}

QRect EdgeRect(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// ---- Shaded buttons

CShadeButton* MakeGreyButton(QWidget* parent, int id, const QString& caption, const QRect& rect) {
    auto* button = new CShadeButton(caption, parent);
    button->setObjectName(QString::number(id));
    button->setGeometry(rect);
    ApplyShade(*button, kDialogShade);
    return button;
}

// ---- Window placement

namespace {

// The squares at the picture's corners that stay free when nothing else can.
constexpr int kCornerGrip = 24;

// An empty rectangle means there is nothing to avoid, so an absent menu bar or picture never
// blocks a place.
bool meets(const QRect& a, const QRect& b) {
    return !b.isEmpty() && a.intersects(b);
}

QRect frameRect(const QWidget& window, QPoint topLeft) {
    QSize size = window.frameGeometry().size();
    // Before its first showing the window has no frame yet: count a caption for it.
    if (size == window.size() && window.isWindow() &&
        !(window.windowFlags() & Qt::FramelessWindowHint))
        size.rheight() += window.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QRect(topLeft, size);
}

// Repeats the placement at each showing of one window. It is a child of that window and dies with
// it, while the frame is held by reference and must outlive both.
class ClearPlacer : public QObject {
public:
    ClearPlacer(QWidget& window, FrameWindows& frame)
        : QObject(&window), m_window(window), m_frame(frame) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Show) {
            const QPoint now = m_window.pos();
            // A window still standing where the last placement left it has no new rule place. If
            // the rule said x 100 and the placement moved it to 140, the next showing starts from
            // 100 again, so shifts do not add up.
            if (!m_placed || now != m_placedAt) m_rulePlace = now;
            PlaceClearOfFrame(m_window, m_rulePlace, m_frame);
            m_placedAt = m_window.pos();
            m_placed = true;
        }
        return false;
    }

private:
    QWidget& m_window;
    FrameWindows& m_frame;
    bool m_placed = false;
    QPoint m_rulePlace;
    QPoint m_placedAt;
};

} // namespace

// Tries a finite set of candidate positions and takes the nearest one allowed. QRect's right() and
// bottom() name the last pixel inside, hence the +1 and -1 corrections throughout.
QPoint ClearPlace(const QRect& wanted, const WindowRoom& room) {
    const QRect& screen = room.screen;
    const int w = wanted.width(), h = wanted.height();
    // With no known screen there are no limits to apply, and the clamps below would get a lower
    // bound above the upper one.
    if (screen.isEmpty()) return wanted.topLeft();
    // Along a side longer than the screen the window cannot be whole on it: its top-left
    // corner is kept on the screen and the rule decides the rest.
    const bool wide = w > screen.width(), high = h > screen.height();
    const int keptX = std::clamp(wanted.left(), screen.left(), screen.right());
    const int keptY = std::clamp(wanted.top(), screen.top(), screen.bottom());
    const auto onScreen = [&](const QRect& place) {
        return (wide || (place.left() >= screen.left() && place.right() <= screen.right())) &&
               (high || (place.top() >= screen.top() && place.bottom() <= screen.bottom()));
    };

    std::vector<QRect> corners;
    if (!room.picture.isEmpty()) {
        const QRect& p = room.picture;
        const int gw = std::min(kCornerGrip, p.width()), gh = std::min(kCornerGrip, p.height());
        // A frame's grip is centred on the picture's corner, so half of it lies outside.
        const int left = p.left() - gw / 2, top = p.top() - gh / 2;
        // For a picture from 100 to 299 the left grips cover 88 to 111 and the right ones 288 to
        // 311.
        const int right = p.right() + 1 - gw / 2, bottom = p.bottom() + 1 - gh / 2;
        corners = {QRect(left, top, gw, gh), QRect(right, top, gw, gh), QRect(left, bottom, gw, gh),
                   QRect(right, bottom, gw, gh)};
    }
    // A least move ends with an edge on the rule's place, the screen's edge or beside
    // something kept clear.
    std::vector<int> xs{wide ? keptX : wanted.left()};
    std::vector<int> ys{high ? keptY : wanted.top()};
    if (!wide) xs.insert(xs.end(), {screen.left(), screen.right() - w + 1});
    if (!high) ys.insert(ys.end(), {screen.top(), screen.bottom() - h + 1});
    auto beside = [&](const QRect& r) {
        if (r.isEmpty()) return;
        if (!wide) xs.insert(xs.end(), {r.left() - w, r.right() + 1});
        if (!high) ys.insert(ys.end(), {r.top() - h, r.bottom() + 1});
    };
    beside(room.menuBar);
    beside(room.picture);
    for (const QRect& c : corners)
        beside(c);

    // Stricter first: off the picture, then off its corners, then only on the screen and
    // off the menu bar.
    std::vector<QRect> picture{room.picture};
    picture.insert(picture.end(), corners.begin(), corners.end());
    const std::vector<QRect> none;
    for (const std::vector<QRect>* avoid :
         std::initializer_list<const std::vector<QRect>*>{&picture, &corners, &none}) {
        std::optional<QPoint> best;
        int64_t bestCost = 0;
        for (int x : xs)
            for (int y : ys) {
                const QRect place(x, y, w, h);
                if (!onScreen(place) || meets(place, room.menuBar)) continue;
                bool clear = true;
                for (const QRect& r : *avoid)
                    clear = clear && !meets(place, r);
                if (!clear) continue;
                // Squared distance is enough for comparing. It is kept in 64 bits because a shift
                // of 50000 pixels already squares past the int range.
                const int64_t dx = x - wanted.left(), dy = y - wanted.top();
                const int64_t cost = dx * dx + dy * dy;
                // The strict comparison keeps the first of equally near places; the wanted
                // position is listed first on each axis.
                if (!best || cost < bestCost) {
                    best = QPoint(x, y);
                    bestCost = cost;
                }
            }
        if (best) return *best;
    }
    // Nowhere off the menu bar: on the screen at least.
    return QPoint(wide ? keptX : std::clamp(wanted.left(), screen.left(), screen.right() - w + 1),
                  high ? keptY : std::clamp(wanted.top(), screen.top(), screen.bottom() - h + 1));
}

// Parts that cannot be found stay empty rectangles, which ClearPlace treats as no obstacle or, for
// the screen, as no limit.
WindowRoom FrameRoom(FrameWindows& frame) {
    WindowRoom room;
    auto* main = dynamic_cast<QMainWindow*>(&frame);
    QScreen* screen = main ? main->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) room.screen = screen->availableGeometry();
    if (main && main->isVisible())
        if (QWidget* menu = main->menuWidget(); menu && menu->isVisible())
            room.menuBar = QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size());
    auto* view = dynamic_cast<QAbstractScrollArea*>(frame.GetActiveView());
    CVemoDoc* doc = frame.GetActiveView() ? frame.GetActiveView()->GetDocument() : nullptr;
    if (view && doc && view->isVisible()) {
        // The picture as the view centres it, or the whole port when it is larger.
        const QWidget* port = view->viewport();
        // At zoom 0.5 a canvas of 800 by 600 in a port of 1000 by 500 gives 400 by 300 at (300,
        // 100). The minimum is taken in double, so a large zoom cannot overflow the conversion to
        // int.
        const double zw = doc->Zoom() * doc->State().canvasWidth;
        const double zh = doc->Zoom() * doc->State().canvasHeight;
        const int w = int(std::min<double>(zw, port->width()));
        const int h = int(std::min<double>(zh, port->height()));
        const QPoint at((port->width() - w) / 2, (port->height() - h) / 2);
        if (w > 0 && h > 0) room.picture = QRect(port->mapToGlobal(at), QSize(w, h));
    }
    return room;
}

void PlaceClearOfFrame(QWidget& window, QPoint rulePlace, FrameWindows& frame) {
    const QRect wanted = frameRect(window, rulePlace);
    QPoint place = ClearPlace(wanted, FrameRoom(frame));
    // Never shown, the window has its inside put where it is moved and its caption hung
    // above that: move the inside below the caption's place.
    if (wanted.height() != window.frameGeometry().height())
        place.ry() += wanted.height() - window.height();
    window.move(place);
}

void KeepClearOfFrame(QWidget& window, FrameWindows& frame) {
    // Once per window, however often its owner asks.
    static const char kKeptClear[] = "keepsClearOfFrame";
    // An unset property reads as false. The mark is stored on the window, so it disappears
    // together with the placer.
    if (window.property(kKeptClear).toBool()) return;
    window.setProperty(kKeptClear, true);
    new ClearPlacer(window, frame);
}
