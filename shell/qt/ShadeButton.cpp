/*
 * Paints a push button, check box or radio button by hand over shaded faces built in advance.
 * SetButtonStyle picks the kind and SetShade renders one image for each look, so that paintEvent
 * only has to choose and copy. SetShade and SetIcon work from the button's size at the time of the
 * call and must be called again after a resize. The mouse and key handlers keep m_hover,
 * m_buttonDown and m_checked; painting combines the hover and checked flags with Qt's own
 * isDown().
 */
#include "shell/qt/ShadeButton.h"

#include "platform/qt/QtColour.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

QImage ToImage(const ShadeDib& dib) {
    if (!dib.IsValid()) return QImage();
    QImage image(dib.width, dib.height, QImage::Format_Indexed8);
    if (image.isNull()) return QImage();
    QList<QRgb> table(256);
    // The palette entries carry no alpha of their own, so it is set to opaque here.
    for (int i = 0; i < 256; ++i)
        table[i] = 0xFF000000u | dib.palette[size_t(i)];
    image.setColorTable(table);
    // Rows are copied one by one because QImage pads each line to four bytes: a row 5 pixels wide
    // takes 8.
    for (int row = 0; row < dib.height; ++row)
        std::copy_n(dib.Row(row), dib.width, image.scanLine(row));
    return image;
}

RgbValue ToRgbValue(const QColor& colour) {
    return MakeRgbValue(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue()));
}

// A one-pixel frame over the rectangle's edge pixels: top and left in one colour, bottom
// and right in the other.
void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft,
                const QColor& bottomRight) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // The top and left lines stop one pixel short, which leaves the top-right and bottom-left
    // corners to the second colour. In a rectangle 10 wide at x = 0, the top line covers 0 to 8
    // and the right line takes 9.
    painter.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

QSize OwnSize(const QIcon& icon) {
    // An icon that lists no sizes, as a scalable one may, is asked for the size it would use
    // within 256 by 256.
    const QList<QSize> sizes = icon.availableSizes();
    if (!sizes.isEmpty()) return sizes.first();
    return icon.actualSize(QSize(256, 256));
}

} // namespace

CShadeButton::CShadeButton(QWidget* parent) : CShadeButton(QString(), parent) {}

CShadeButton::CShadeButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    setText(caption);
    m_captionFont = QFont(QStringLiteral("굴림"));
    m_captionFont.setPixelSize(12);
    m_captionFont.setFixedPitch(true);
    m_captionColor = ToColorRef(palette().color(QPalette::ButtonText));
    // Every pixel is painted, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and mouseMoveEvent could not
    // bring back the hover look that a press has cleared.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Sets kind, alignment and border from the style bits, then installs a default shade. A shade of
// the caller's own therefore has to be set after this call. With both the left and the right bit
// set, the caption is centred, as it is with neither.
void CShadeButton::SetButtonStyle(uint32_t style) {
    m_pushLike = (style & kStylePushLike) != 0;
    m_textFormat = (style & kStyleLeft) && !(style & kStyleRight) ? Qt::AlignLeft | Qt::AlignVCenter
                   : (style & kStyleRight) && !(style & kStyleLeft)
                       ? Qt::AlignRight | Qt::AlignVCenter
                       : Qt::AlignCenter;
    // The check box test comes first, so a style that passes both tests becomes a check box.
    if ((style & 3) == kStyleAutoCheckBox)
        m_kind = kCheckBox;
    else if ((style & 9) == kStyleAutoRadioButton)
        m_kind = kRadioButton;
    else
        m_kind = kPushButton;
    // A push button is always drawn with the push look and a border; the other kinds get them only
    // from the style bit.
    if (m_kind == kPushButton) m_pushLike = true;
    m_border = m_pushLike;
    setCheckable(m_kind != kPushButton);
    if (m_kind == kPushButton) m_checked = false;
    SetShade(6, 8, 10, 0, 0);
}

// Renders the faces for the current size, focus margin and palette. A later change of any of these
// does not reach the images until this is called again.
void CShadeButton::SetShade(int type, int granularity, int highlight, int coloring,
                            ColorRef colour) {
    const QPalette& pal = palette();
    const ShadeColours colours{ToRgbValue(pal.color(QPalette::Dark)),
                               ToRgbValue(pal.color(QPalette::Button)),
                               ToRgbValue(pal.color(QPalette::Light))};
    BuildShadeFaces({type, granularity, highlight, coloring, colour}, width(), height(),
                    m_focusMargin, colours, m_random, m_faces);
    m_imageNormal = ToImage(m_faces.normal);
    m_imagePressed = ToImage(m_faces.pressed);
    m_imageDisabled = ToImage(m_faces.disabled);
    m_imageHover = ToImage(m_faces.hover);
    m_imageFocusH = ToImage(m_faces.focusH);
    m_imageFocusV = ToImage(m_faces.focusV);
    update();
}

// Stores the three icons and places them by the size of the normal one. For a left or right icon
// the top is half the button's height less half the icon's, and not less than 0: height 40 and an
// icon 16 high give 20 - 8 = 12. An unknown alignment counts as centred.
void CShadeButton::SetIcon(const QIcon& normal, int alignment, const QIcon& pressed,
                           const QIcon& hover) {
    m_iconNormal = m_iconPressed = m_iconHover = QIcon();
    m_iconRect = QRect();
    m_iconAlign = alignment == kAlignLeft || alignment == kAlignRight ? alignment : kAlignCentre;
    // A null normal icon removes all three, even when a pressed or hover icon is given.
    if (normal.isNull()) {
        update();
        return;
    }
    m_iconNormal = normal;
    const QSize size = OwnSize(normal);
    const int w = size.width();
    const int h = size.height();
    const int d = height() / 2;
    const int m = m_focusMargin;
    if (m_iconAlign == kAlignLeft)
        m_iconRect = QRect(m, std::max(d - h / 2, 0), w, h);
    else if (m_iconAlign == kAlignRight)
        m_iconRect = QRect(width() - w - m, std::max(d - h / 2, 0), w, h);
    // The centred icon's bottom edge sits on the button's middle, above the caption.
    else
        m_iconRect = QRect(std::max(width() / 2 - w / 2, 0), std::max(d - h, 0), w, h);
    m_iconPressed = pressed.isNull() ? normal : pressed;
    m_iconHover = hover.isNull() ? normal : hover;
    update();
}

void CShadeButton::SetIcon(const QPixmap& normal, int alignment, const QPixmap& pressed,
                           const QPixmap& hover) {
    // Null pixmaps become null icons, so the other overload's rules for missing icons hold here
    // too.
    auto icon = [](const QPixmap& pixmap) { return pixmap.isNull() ? QIcon() : QIcon(pixmap); };
    SetIcon(icon(normal), alignment, icon(pressed), icon(hover));
}

QString CShadeButton::ShownToolTip() const {
    // Without a text of its own, the checked state shows the ordinary tip.
    return m_checked && !m_tipTextChecked.isEmpty() ? m_tipTextChecked : m_tipText;
}

void CShadeButton::UpdateToolTip() {
    // Until SetToolTipText has been called, a tip set directly through Qt is left alone.
    if (m_tipMade) setToolTip(ShownToolTip());
}

void CShadeButton::SetToolTipText(const QString& text, const QString& textWhenChecked) {
    m_tipText = text;
    m_tipTextChecked = textWhenChecked;
    m_tipMade = true;
    UpdateToolTip();
}

ColorRef CShadeButton::SetTextColor(ColorRef colour) {
    const ColorRef previous = m_captionColor;
    m_captionColor = colour;
    update();
    return previous;
}

void CShadeButton::SetDefaultButton(bool isDefault) {
    m_default = isDefault;
    update();
}

// Sets both m_checked, which the painting reads, and Qt's checked state, so the two have to be
// changed together through here. A push button stays unchecked whatever is asked.
void CShadeButton::SetCheck(bool checked) {
    m_checked = checked && m_kind != kPushButton;
    if (isCheckable()) setChecked(m_checked);
    if (m_tipMade) {
        // A tip on screen would go on showing the text of the old state. The comparison with
        // toolTip() must come before UpdateToolTip, which replaces the text it compares with.
        if (QToolTip::isVisible() && QToolTip::text() == toolTip()) QToolTip::hideText();
        UpdateToolTip();
    }
    update();
}

void CShadeButton::DrawIcon(QPainter& painter, const QIcon& icon, QIcon::Mode mode,
                            QPoint offset) const {
    if (icon.isNull() || m_iconRect.isEmpty()) return;
    icon.paint(&painter, m_iconRect.translated(offset), Qt::AlignCenter, mode);
}

// Composes the whole button on an off-screen canvas and copies it to the widget at the end: face,
// icon and edge first, then the focus frame, then the caption on top. The disabled look wins over
// pressed or checked, and these win over hover.
void CShadeButton::paintEvent(QPaintEvent*) {
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0) return;
    const int m = m_focusMargin;
    const QPalette& pal = palette();
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return;
    // The faces keep the size of their last build, so a grown button shows face colour beyond.
    canvas.fill(pal.color(QPalette::Button));
    QPainter painter(&canvas);
    painter.setFont(m_captionFont);

    // QRect takes inclusive corners, hence the extra - 1: with w = 100 and m = 4 the caption runs
    // from x = 6 to 93. An icon then takes its share from the side it stands on.
    QRect caption(QPoint(m + 2, 0), QPoint(w - m - 2 - 1, h - 1));
    if (!m_iconNormal.isNull()) {
        if (m_iconAlign == kAlignLeft)
            caption.setLeft(caption.left() + m_iconRect.width());
        else if (m_iconAlign == kAlignRight)
            caption.setRight(caption.right() - m_iconRect.width());
        else {
            // Under a centred icon the caption gets the space from the icon's bottom edge down to
            // just above the focus margin.
            caption.setTop(m_iconRect.top() + m_iconRect.height());
            caption.setBottom(caption.bottom() - (m + 1));
        }
    }
    auto drawFace = [&](const QImage& face, QPoint at) {
        if (!face.isNull()) painter.drawImage(at, face);
    };

    const bool disabled = !isEnabled();
    QPoint captionOffset;
    if (disabled) {
        drawFace(m_imageDisabled, QPoint());
        DrawIcon(painter, m_iconNormal, QIcon::Disabled, QPoint());
    } else if (isDown() || m_checked) {
        const int b = m_border ? 1 : 0;
        // With a border the pressed face starts one pixel in, beside the dark top and left edge.
        // The icon and caption shift only for the push look, so a plain check box keeps them
        // still.
        drawFace(m_imagePressed, QPoint(b, b));
        if (m_pushLike) captionOffset = QPoint(1, 1);
        DrawIcon(painter, m_iconPressed, QIcon::Normal, captionOffset);
        if (m_border)
            Draw3dRect(painter, canvas.rect(), pal.color(QPalette::Dark),
                       pal.color(QPalette::Light));
    } else {
        drawFace(m_hover && !m_imageHover.isNull() ? m_imageHover : m_imageNormal, QPoint());
        DrawIcon(painter, m_hover ? m_iconHover : m_iconNormal, QIcon::Normal, QPoint());
        // At rest the button has no edge; the border appears under the pointer or when pressed.
        if (m_border && m_hover) {
            const QRect all = canvas.rect();
            if (m_default) {
                // A sunken edge, its inner ring covered by a raised edge one pixel in.
                Draw3dRect(painter, all, pal.color(QPalette::Dark), pal.color(QPalette::Light));
                Draw3dRect(painter, all.adjusted(1, 1, -1, -1), pal.color(QPalette::Midlight),
                           pal.color(QPalette::Shadow));
                Draw3dRect(painter, all.adjusted(2, 2, -2, -2), pal.color(QPalette::Light),
                           pal.color(QPalette::Dark));
            } else {
                Draw3dRect(painter, all, pal.color(QPalette::Light), pal.color(QPalette::Dark));
            }
        }
    }

    if (hasFocus() && !disabled && m > 0) {
        // The frame's right and bottom lines sit on the inset rectangle's outer edge.
        const int left = m, top = m, right = w - m, bottom = h - m;
        // The horizontal lines start one pixel right of the corner and the vertical ones one pixel
        // below it, so the top-left corner itself stays unpainted.
        painter.drawImage(QPoint(left + 1, top), m_imageFocusH);
        painter.drawImage(QPoint(left + 1, bottom), m_imageFocusH);
        painter.drawImage(QPoint(left, top + 1), m_imageFocusV);
        painter.drawImage(QPoint(right, top + 1), m_imageFocusV);
    }

    // Disabled text is drawn twice for an engraved look: a light copy first, then the grey text
    // one pixel up and left over it.
    if (disabled) {
        painter.setPen(pal.color(QPalette::Light));
        painter.drawText(caption, int(m_textFormat), text());
        painter.setPen(pal.color(QPalette::Disabled, QPalette::Text));
        painter.drawText(caption.translated(-1, -1), int(m_textFormat), text());
    } else {
        painter.setPen(ToQColor(m_captionColor));
        painter.drawText(caption.translated(captionOffset), int(m_textFormat), text());
    }
    painter.end();

    QPainter(this).drawImage(0, 0, canvas);
}

void CShadeButton::mousePressEvent(QMouseEvent* event) {
    // The hover look ends with the press, so after the release the button looks plain until the
    // pointer moves again.
    if (m_hover) {
        m_hover = false;
        update();
    }
    QAbstractButton::mousePressEvent(event);
    // Only the left button counts as holding; the flag keeps hover off until it is released or the
    // focus is lost.
    if (event->button() == Qt::LeftButton) m_buttonDown = true;
}

void CShadeButton::mouseMoveEvent(QMouseEvent* event) {
    // While held, Qt's own handling moves the pushed look with the pointer.
    if (!m_buttonDown && !m_hover && rect().contains(event->position().toPoint())) {
        m_hover = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CShadeButton::mouseReleaseEvent(QMouseEvent* event) {
    // The state changes only if the press began here and the pointer is still on the button at
    // release, so dragging off cancels it. A click flips a check box but only ever turns a radio
    // button on.
    if (event->button() == Qt::LeftButton && m_buttonDown && m_kind != kPushButton &&
        hitButton(event->position().toPoint())) {
        // This runs before the base class handles the release, so m_checked is already up to date
        // when clicked() is emitted.
        SetCheck(m_kind == kCheckBox ? !m_checked : true);
    }
    if (event->button() == Qt::LeftButton) m_buttonDown = false;
    QAbstractButton::mouseReleaseEvent(event);
}

void CShadeButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click counts as two presses.
    mousePressEvent(event);
}

void CShadeButton::keyPressEvent(QKeyEvent* event) {
    // Space acts on the press, not on the release. Auto-repeat is ignored, or a held key would
    // keep flipping a check box.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_kind != kPushButton)
        SetCheck(m_kind == kCheckBox ? !m_checked : true);
    QAbstractButton::keyPressEvent(event);
}

void CShadeButton::focusOutEvent(QFocusEvent* event) {
    // A release that comes after the focus has gone must not change the check state.
    m_buttonDown = false;
    QAbstractButton::focusOutEvent(event);
}

void CShadeButton::enterEvent(QEnterEvent* event) {
    // A pointer dragged back in with the button held must not start the hover look.
    if (!m_buttonDown && !m_hover) {
        m_hover = true;
        update();
    }
    QAbstractButton::enterEvent(event);
}

void CShadeButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The colour is passed apart from the preset, so one ButtonShade can serve buttons of different
// colours. Like SetShade, this needs the button at its final size.
void ApplyShade(CShadeButton& button, const ButtonShade& shade, ColorRef colour) {
    button.SetShade(shade.type, shade.granularity, shade.highlight, shade.coloring, colour);
}
