#pragma once

#include "platform/Colour.h"
#include "shell/ShadeFace.h"

#include <QAbstractButton>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The button of the bar and of the dialogs: painted from pre-computed shaded 8-bit faces,
// with an icon per state, a caption, a hover look, a dotted focus frame, its own check-box
// and radio behaviour and a tooltip that may differ while checked.
class CShadeButton : public QAbstractButton {
    Q_OBJECT

public:
    enum Kind { kPushButton = 0, kCheckBox = 2, kRadioButton = 4 };
    enum IconAlign { kAlignLeft = 256, kAlignRight = 512, kAlignCentre = 768 };
    // The button style bits that decide kind, look and caption alignment.
    static constexpr uint32_t kStyleAutoCheckBox = 0x3;
    static constexpr uint32_t kStyleAutoRadioButton = 0x9;
    static constexpr uint32_t kStyleLeft = 0x100;
    static constexpr uint32_t kStyleRight = 0x200;
    static constexpr uint32_t kStylePushLike = 0x1000;

    explicit CShadeButton(QWidget* parent = nullptr);
    CShadeButton(const QString& caption, QWidget* parent = nullptr);

    // Takes kind, push-like look and caption alignment from style bits, then builds the
    // default faces for the present size.
    void SetButtonStyle(uint32_t style);
    // Builds the faces for the present size; a later resize keeps them.
    void SetShade(int type, int granularity, int highlight, int coloring, ColorRef colour);
    // A null normal icon leaves the button without icons; a null pressed or hover icon
    // falls back to the normal one. The icon is drawn at its own (first) size.
    void SetIcon(const QIcon& normal, int alignment = kAlignCentre, const QIcon& pressed = QIcon(),
                 const QIcon& hover = QIcon());
    void SetIcon(const QPixmap& normal, int alignment = kAlignCentre,
                 const QPixmap& pressed = QPixmap(), const QPixmap& hover = QPixmap());
    void SetToolTipText(const QString& text, const QString& textWhenChecked = QString());
    ColorRef SetTextColor(ColorRef colour);
    // Pressing Enter in a dialog runs this button; it gets the deeper hover frame.
    void SetDefaultButton(bool isDefault);

    void SetCheck(bool checked);
    bool GetCheck() const { return m_checked; }

    Kind ButtonKind() const { return m_kind; }
    bool IsHovering() const { return m_hover; }
    QRect IconRect() const { return m_iconRect; }
    const ShadeFaces& Faces() const { return m_faces; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The check changes only through SetCheck, never by Qt's own toggle on a click.
    void nextCheckState() override {}

private:
    QString ShownToolTip() const;
    void UpdateToolTip();
    void DrawIcon(QPainter& painter, const QIcon& icon, QIcon::Mode mode, QPoint offset) const;

    QFont m_captionFont;
    QString m_tipText;
    QString m_tipTextChecked;
    bool m_tipMade = false;
    bool m_checked = false;
    bool m_pushLike = true;
    Kind m_kind = kPushButton;
    ShadeFaces m_faces;
    QImage m_imageNormal, m_imagePressed, m_imageDisabled, m_imageHover, m_imageFocusH,
        m_imageFocusV;
    bool m_hover = false;
    bool m_buttonDown = false;
    bool m_default = false;
    int m_focusMargin = 4;
    ColorRef m_captionColor = 0;
    bool m_border = true;
    QIcon m_iconNormal, m_iconPressed, m_iconHover;
    QRect m_iconRect;
    Qt::Alignment m_textFormat = Qt::AlignCenter;
    int m_iconAlign = kAlignCentre;
    ShadeRandom m_random;
};

// How a shaded button's faces are made: the face's type, its grain, how far the hover face
// mixes towards the highlight colour and how far the face mixes towards the button's own
// colour (both in percent). The colour counts only where the colouring is above 0.
struct ButtonShade {
    int type;
    int granularity;
    int highlight;
    int coloring;
};

// The dialogs' push buttons (OK, Cancel, Close and their like): lit from above, fine grain.
constexpr ButtonShade kDialogShade{4, 1, 1, 0};
// The free-transform strip's OK and Cancel: as the dialogs' buttons, with a brighter hover.
constexpr ButtonShade kBrightHoverShade{4, 1, 8, 0};
// The image-size dialog's unit buttons: lit from above with rounded ends.
constexpr ButtonShade kRoundShade{7, 1, 1, 0};
// The tool buttons of some panels: a plain slope from the lower right to the upper left.
constexpr ButtonShade kSlopeShade{1, 0, 0, 0};
// Picture buttons whose icon is the whole face: a flat face without grain or hover.
constexpr ButtonShade kFlatShade{0, 0, 0, 0};
// A colour swatch: the button's colour alone.
constexpr ButtonShade kSwatchShade{0, 0, 0, 100};
// The movie windows' buttons: coarse grain, half the button's colour.
constexpr ButtonShade kMovieShade{4, 8, 10, 50};

// The grey the dialogs give their push buttons.
constexpr ColorRef kButtonGrey = 0xC8C8C8;

// Builds button's faces for its present size with shade and colour.
void ApplyShade(CShadeButton& button, const ButtonShade& shade, ColorRef colour = kButtonGrey);
