#include "dialogs/DialogControls.h"

#include "platform/qt/QtText.h"
#include "res/DialogTexts.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/SmallControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatIntervalMs = 100;

bool hasLinks(const QLabel& label) {
    return label.openExternalLinks() || (label.textFormat() != Qt::PlainText &&
                                         label.text().contains(u"<a "_qs, Qt::CaseInsensitive));
}

bool isStaticLabel(const QLabel& label) {
    if (label.isWindow() || LabelTakesClicks(label) || hasLinks(label)) return false;
    return !(label.textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextEditable));
}

void applyStaticLabelRule(QWidget* widget) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (label && isStaticLabel(*label)) label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Every widget is polished before it is first shown, and so before any click can reach it.
class StaticLabelRule : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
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
    if (!application || rule) return;
    rule = new StaticLabelRule(application);
    application->installEventFilter(rule);
    for (QWidget* widget : QApplication::allWidgets())
        applyStaticLabelRule(widget);
}

// ---- CSpinArrows

CSpinArrows::CSpinArrows(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    setFocusPolicy(Qt::TabFocus);
    const std::pair<QToolButton*, int> arrows[2] = {{m_up, -1}, {m_down, 1}};
    for (auto [arrow, delta] : arrows) {
        arrow->setArrowType(arrow == m_up ? Qt::UpArrow : Qt::DownArrow);
        arrow->setAutoRepeat(true);
        arrow->setAutoRepeatDelay(kRepeatDelayMs);
        arrow->setAutoRepeatInterval(kRepeatIntervalMs);
        arrow->setFocusPolicy(Qt::NoFocus);
        connect(arrow, &QToolButton::clicked, this, [this, d = delta] { emit deltaPos(d); });
    }
}

void CSpinArrows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    m_down->setGeometry(0, upper, width(), height() - upper);
}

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
    const QFontMetrics metrics(templateFont);
    m_baseX = std::max(1, metrics.averageCharWidth());
    m_baseY = std::max(1, metrics.height());
}

QFont DialogUnits::TemplateFont(const QString& face, int points) {
    QFont font(face);
    font.setPointSize(points);
    return font;
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

// ---- ExchangeGuard

ExchangeGuard::ExchangeGuard(std::initializer_list<QObject*> controls) {
    for (QObject* control : controls)
        block(control);
}

ExchangeGuard::ExchangeGuard(QWidget* dialog) {
    const QList<QWidget*> controls = dialog->findChildren<QWidget*>();
    for (QWidget* control : controls)
        block(control);
}

void ExchangeGuard::block(QObject* control) {
    if (control) m_wasBlocked.emplace_back(control, control->blockSignals(true));
}

ExchangeGuard::~ExchangeGuard() {
    for (auto it = m_wasBlocked.rbegin(); it != m_wasBlocked.rend(); ++it)
        it->first->blockSignals(it->second);
}

std::optional<int> ParseWholeInt(const QString& raw) {
    const QString t = raw.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    if (i == t.size()) return std::nullopt;
    for (qsizetype k = i; k < t.size(); ++k)
        if (t[k] < u'0' || t[k] > u'9') return std::nullopt;
    return ParseEditInt(t);
}

QString IntegerFieldRefusal(const QString& typed, int minimum, int maximum) {
    const std::optional<int> value = ParseWholeInt(typed);
    if (!value) return ToQString(DialogText::kEnterInteger);
    if (*value >= minimum && *value <= maximum) return QString();
    return maximum == INT_MAX ? IntegerAtLeastText(minimum) : IntegerBetweenText(minimum, maximum);
}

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
    std::stable_sort(faces.begin(), faces.end(),
                     [](const QString& a, const QString& b) { return b < a; });
    return faces;
}

// ---- Colour swatch

ColourChooser FrameColourChooser(CMainFrame* frame) {
    if (!frame) return {};
    return
        [frame](ColorRef colour) { return frame->GetFileDialogs().ChooseColour(*frame, colour); };
}

QColor ToQColor(ColorRef c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

ColorRef ToColorRef(const QColor& colour) {
    return ColorRef(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

void PaintColourSwatch(QPainter& painter, const Rect& rect, ColorRef colour) {
    painter.save();
    painter.setPen(QPalette().color(QPalette::Mid));
    painter.setBrush(ToQColor(colour));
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
    if (chosen) colour = *chosen;
    return true;
}

bool HandleDialogEnter(QWidget& dialog, const QKeyEvent& event, const std::function<void()>& ok) {
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
    if (auto* button = qobject_cast<QAbstractButton*>(dialog.focusWidget()))
        button->click();
    else
        ok();
    return true;
}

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
