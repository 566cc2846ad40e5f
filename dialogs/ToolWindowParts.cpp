/*
 * Builds buttons and labels at given rectangles, with the control's number as object name, and
 * keeps the icon last set for each button position. Set changes picture and record together, so
 * Get answers without asking the button.
 */
#include "dialogs/ToolWindowParts.h"

#include "res/DialogIds.h"
#include "shell/qt/Artwork.h"
#include "shell/qt/ShadeButton.h"

#include <QLabel>

CShadeButton* MakeIconButton(QWidget* window, int id, const QRect& rect, int icon,
                             const QString& tip) {
    auto* button = new CShadeButton(window);
    button->setObjectName(QString::number(id));
    button->setGeometry(rect);
    button->SetIcon(ArtIcon(icon), CShadeButton::kAlignCentre);
    if (!tip.isEmpty()) button->SetToolTipText(tip, QString());
    return button;
}

CShadeButton* MakeTextButton(QWidget* window, int id, const QRect& rect, const QString& caption,
                             const QFont& font) {
    auto* button = new CShadeButton(caption, window);
    button->setObjectName(QString::number(id));
    button->setGeometry(rect);
    button->setFont(font);
    return button;
}

QLabel* MakeLabel(QWidget* window, const QString& text, const QRect& rect, const QFont& font,
                  Qt::Alignment align) {
    auto* label = new QLabel(text, window);
    // These labels share one object name, so a lookup by name cannot tell them apart.
    label->setObjectName(QString::number(DialogId::kLabel));
    label->setGeometry(rect);
    label->setFont(font);
    label->setAlignment(align);
    label->setWordWrap(false);
    return label;
}

void ToolButtonIcons::Set(CShadeButton* button, int position, int icon) {
    // With no button nothing is recorded, so Get keeps its earlier answer.
    if (!button) return;
    m_icons[position] = icon;
    button->SetIcon(ArtIcon(icon), CShadeButton::kAlignCentre);
    button->update();
}

int ToolButtonIcons::Get(int position) const {
    // Unlike operator[], find adds no entry for a position never set; a stored icon 0 reads the
    // same as none.
    auto it = m_icons.find(position);
    return it == m_icons.end() ? 0 : it->second;
}
