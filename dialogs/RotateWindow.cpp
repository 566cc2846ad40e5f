#include "dialogs/RotateWindow.h"

#include "dialogs/DialogControls.h"
#include "dialogs/ToolWindowParts.h"
#include "document/FrameRoles.h"
#include "document/VemoDoc.h"
#include "platform/IntegerText.h"
#include "platform/qt/QtText.h"
#include "res/CommandIds.h"
#include "res/DialogIds.h"
#include "res/DialogTexts.h"
#include "res/ResourceIds.h"
#include "shell/BarPlacement.h"
#include "shell/FrameHelpers.h"
#include "shell/qt/ShadeButton.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Id = DialogId::Rotate;

namespace {

constexpr int kWindowWidth = 260;
constexpr int kWindowHeight = 140;
constexpr double kMaxAngle = 359;
// The point whose radial starts the angle wedge, a little below the level right.
constexpr QPoint kWedgeStart(95, 41);

// A line without its end point.
void drawOpenLine(QPainter& painter, QPoint from, QPoint to) {
    const QPoint d = to - from;
    const int steps = std::max(std::abs(d.x()), std::abs(d.y()));
    if (steps == 0) return;
    if (steps == 1) {
        painter.drawPoint(from);
        return;
    }
    const QPointF last = QPointF(from) + QPointF(d) * (double(steps - 1) / steps);
    painter.drawLine(QPointF(from), last);
}

// The direction of p from the dial's centre in degrees, counter-clockwise on screen.
double screenDirection(QPointF p) {
    return std::atan2(DlgRotate::kDialY - p.y(), p.x() - DlgRotate::kDialX) * 180.0 / M_PI;
}

} // namespace

DlgRotate::DlgRotate(const Roles& roles, const QFont& uiFont, QWidget* owner)
    : CToolWindow(owner, false), m_tools(roles.tools), m_placement(roles.placement),
      m_windows(roles.windows) {
    OnInitDialog(uiFont);
}

void DlgRotate::OnInitDialog(const QFont& uiFont) {
    const QFont templateFont = DialogUnits::TemplateFont(QStringLiteral("굴림"), 9);
    const DialogUnits units(templateFont);
    setFont(templateFont);
    setWindowTitle(QStringLiteral("      자유 회전"));
    m_ptNeedle = PointOnEllipse(0, kDialX, kDialY, kNeedleLength, kNeedleLength);
    m_bDragging = false;
    move(0, m_placement.m_nToolWinY);
    KeepClearOfFrame(*this, m_windows);
    resize(kWindowWidth, kWindowHeight);

    m_editAngle = new QLineEdit(this);
    m_editAngle->setObjectName(QString::number(Id::kAngle));
    // Qt's edit frame and margins take more room than the template's: widen the edit to
    // the longest angle it shows, and the arrows move along, so that nothing is cut.
    QRect edit = units.Rect(58, 24, 22, 15);
    edit.setWidth(std::max(
        edit.width(), m_editAngle->fontMetrics().horizontalAdvance(QStringLiteral("-359.0")) + 12));
    m_editAngle->setGeometry(edit);
    connect(m_editAngle, &QLineEdit::textChanged, this, [this] { m_btnPreview->show(); });
    m_spinAngle = new CSpinArrows(this);
    m_spinAngle->setObjectName(QString::number(Id::kAngleSpin));
    QRect spin = units.Rect(82, 23, 9, 16);
    spin.moveLeft(std::max(spin.left(), edit.right() + 2));
    m_spinAngle->setGeometry(spin);
    connect(m_spinAngle, &CSpinArrows::deltaPos, this, [this](int delta) { OnAngleSpin(delta); });
    MakeLabel(this, QStringLiteral("회전각지정"), units.Rect(57, 13, 38, 8), templateFont);

    m_btnStartImage = MakeIconButton(this, Id::kStartImage, EdgeRect(170, 33, 205, 57),
                                     Icon::kStartImage, QStringLiteral("시작 이미지"));
    m_btnPreview = MakeIconButton(this, Id::kPreview, EdgeRect(210, 33, 240, 57), Icon::kPreview,
                                  ToQString(DialogText::kPreview));
    m_btnOk = MakeTextButton(this, DialogId::kOk, EdgeRect(75, 80, 140, 102),
                             ToQString(DialogText::kOk), uiFont);
    m_btnCancel = MakeTextButton(this, DialogId::kCancel, EdgeRect(150, 80, 215, 102),
                                 ToQString(DialogText::kCancel), uiFont);
    for (CShadeButton* b : {m_btnStartImage, m_btnPreview, m_btnOk, m_btnCancel})
        ApplyShade(*b, kDialogShade);
    connect(m_btnStartImage, &CShadeButton::clicked, this, [this] { OnStartImage(); });
    connect(m_btnPreview, &CShadeButton::clicked, this, [this] { OnPreview(); });
    connect(m_btnOk, &CShadeButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &CShadeButton::clicked, this, [this] { OnCancel(); });

    m_dAngle = 0;
    m_strAngle = QString::asprintf("%.1f", 0.0);
    ExchangeToControls();
    ApplyAngle(true);
    hidePreviewButton();
}

void DlgRotate::ExchangeFromControls() {
    m_strAngle = m_editAngle->text();
}

void DlgRotate::ExchangeToControls() {
    const ExchangeGuard guard({m_editAngle});
    m_editAngle->setText(m_strAngle);
}

void DlgRotate::SetAngleText(double angle) {
    m_strAngle = QString::asprintf("%.1f", angle);
    ExchangeToControls();
}

void DlgRotate::ApplyAngle(bool apply) {
    ExchangeFromControls();
    m_dAngle = DialogTextToDouble(ToU16View(m_strAngle));
    if (m_dAngle > kMaxAngle) {
        m_dAngle = kMaxAngle;
        m_strAngle = QStringLiteral("359");
        ExchangeToControls();
    } else if (m_dAngle < -kMaxAngle) {
        m_dAngle = -kMaxAngle;
        m_strAngle = QStringLiteral("-359");
        ExchangeToControls();
    }
    m_ptNeedle = PointOnEllipse(m_dAngle, kDialX, kDialY, kNeedleLength, kNeedleLength);
    update();
    // Only a shown window previews: start-up makes it after the command line's picture is
    // open, and a turn by 0 degrees there would rewrite that picture's layer with no step.
    if (CVemoDoc* doc = isVisible() ? m_windows.GetActiveVemoDoc() : nullptr) {
        const double a = m_dAngle < 0 ? m_dAngle + 360 : m_dAngle;
        doc->PreviewRotation(a);
        if (apply) doc->ApplyFreeRotate(false);
    }
    hidePreviewButton();
}

void DlgRotate::hidePreviewButton() {
    // A hidden button must not keep the focus: Enter would press it, not OK, once the next
    // typed angle shows it again.
    if (m_btnPreview->hasFocus() || focusWidget() == m_btnPreview) m_editAngle->setFocus();
    m_btnPreview->hide();
}

void DlgRotate::OnPreview() {
    ApplyAngle(true);
}

void DlgRotate::OnAngleSpin(int delta) {
    // The text as last exchanged: what was typed since is not read.
    int a = ParseEditInt(ToU16View(m_strAngle));
    a = delta == 1 ? a - 1 : a + 1;
    if (a > 360) a -= 360;
    if (a < 0) a += 360;
    SetAngleText(a);
    ApplyAngle(true);
}

void DlgRotate::OnStartImage() {
    // A shown window's preview of 0 degrees below restores the committed layer itself: a
    // restore here as well would only compare the whole layer with what it just copied.
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    if (doc && !isVisible()) doc->RestoreCommittedLayer(true, doc->CurLayer());
    m_dAngle = 0;
    SetAngleText(0);
    // The restored layer is the turn by 0 degrees: turning it again would resample it (the
    // preview's warp is not exact), so that Cancel would leave a changed layer without a step.
    ApplyAngle(false);
}

void DlgRotate::OnOK() {
    CVemoDoc* doc = m_windows.GetActiveVemoDoc();
    // The commit turns the committed layer again from the frame the preview sets, so a
    // preview turn of its own would only be thrown away, after as long a wait.
    ApplyAngle(!(doc && m_tools.m_nCurTool == Cmd::kFreeRotation));
    if (doc) doc->CommitFreeRotate();
    EndOK();
}

void DlgRotate::OnCancel() {
    OnStartImage();
    m_tools.ResetToolButtons();
    m_tools.m_nCurTool = -1;
    EndCancel();
}

void DlgRotate::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_bDragging = true;
    CToolWindow::mousePressEvent(event);
}

void DlgRotate::mouseMoveEvent(QMouseEvent* event) {
    if (m_bDragging) {
        const QPoint p = event->position().toPoint();
        m_dAngle = AngleFromPoint(kDialX, kDialY, p.x(), p.y());
        SetAngleText(m_dAngle);
        ApplyAngle(false);
    }
    CToolWindow::mouseMoveEvent(event);
}

void DlgRotate::mouseReleaseEvent(QMouseEvent* event) {
    // The window holds the pointer from the press on, so a release outside it ends the
    // drag too.
    if (event->button() == Qt::LeftButton && m_bDragging) {
        m_bDragging = false;
        ApplyAngle(true);
    }
    CToolWindow::mouseReleaseEvent(event);
}

void DlgRotate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    auto pen = [&](int width, int r, int g, int b) {
        QPen p(QColor(r, g, b), width);
        p.setCapStyle(Qt::FlatCap);
        painter.setPen(p);
    };
    painter.setBrush(Qt::white);
    // A box's right and bottom edges lie outside what the shape covers.
    pen(1, 100, 100, 100);
    painter.drawEllipse(EdgeRect(45, 35, 55, 45));
    painter.drawEllipse(EdgeRect(35, 25, 65, 55));
    struct Stroke {
        bool tick;
        QPoint from, to;
    };
    const Stroke strokes[] = {
        {true, {75, 35}, {75, 45}},  {false, {52, 40}, {73, 40}}, {true, {25, 37}, {25, 43}},
        {false, {47, 40}, {27, 40}}, {true, {47, 65}, {53, 65}},  {false, {50, 43}, {50, 63}},
        {true, {47, 15}, {53, 15}},  {false, {50, 37}, {50, 17}},
    };
    for (const Stroke& s : strokes) {
        if (s.tick)
            pen(1, 10, 10, 10);
        else
            pen(1, 100, 150, 100);
        drawOpenLine(painter, s.from, s.to);
    }
    pen(2, 200, 200, 200);
    drawOpenLine(painter, QPoint(kDialX, kDialY), QPoint(m_ptNeedle.x, m_ptNeedle.y));

    pen(1, 10, 10, 10);
    const QRect dial = EdgeRect(35, 25, 65, 55);
    const double start = screenDirection(kWedgeStart);
    const double end = screenDirection(QPointF(m_ptNeedle.x, m_ptNeedle.y));
    double span = std::fmod(end - start + 720.0, 360.0);
    // Both radials the same: the whole ellipse.
    if (span == 0)
        painter.drawEllipse(dial);
    else
        painter.drawPie(dial, int(std::lround(start * 16)), int(std::lround(span * 16)));
}
