/*
 * Builds the plain Qt widgets the adjustment dialogs are laid out from, and looks up the document
 * they preview on. The widgets belong to the parent passed in, so callers never delete them.
 * RestoreActiveLayer goes through ActiveDocument and so does nothing without a usable layer.
 */
#include "dialogs/AdjustControls.h"

#include "document/FrameRoles.h"
#include "document/VemoDoc.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

QLabel* MakeStatic(QWidget* parent, int id, const QString& caption, const QRect& rect,
                   const QFont& font, Qt::Alignment align) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::number(id));
    label->setGeometry(rect);
    label->setFont(font);
    label->setAlignment(align);
    return label;
}

QSlider* MakeTickSlider(QWidget* parent, int id, const QRect& rect, int minimum, int maximum,
                        int page, int tick, int line) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::number(id));
    slider->setGeometry(rect);
    slider->setRange(minimum, maximum);
    slider->setPageStep(page);
    slider->setSingleStep(line);
    slider->setTickInterval(tick);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

QLineEdit* MakeValueEdit(QWidget* parent, int id, const QRect& rect, const QFont& font,
                         int maxChars) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setGeometry(rect);
    edit->setFont(font);
    // Zero or less sets no limit, leaving QLineEdit's own default length.
    if (maxChars > 0) edit->setMaxLength(maxChars);
    return edit;
}

CVemoDoc* ActiveDocument(FrameWindows& frame) {
    CVemoDoc* doc = frame.GetActiveVemoDoc();
    // Callers may pass CurLayer() on without a check of their own, since an invalid index gives
    // null here.
    if (!doc || !LayerStack::IsValidLayer(doc->CurLayer())) return nullptr;
    return doc;
}

void RestoreActiveLayer(FrameWindows& frame) {
    if (CVemoDoc* doc = ActiveDocument(frame)) doc->RestorePreviewFromCommitted();
}
