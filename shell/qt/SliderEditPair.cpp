#include "shell/qt/SliderEditPair.h"

#include <QEvent>
#include <QLineEdit>
#include <QSlider>

SliderEditPair::SliderEditPair(QSlider* slider, QLineEdit* edit, QObject* parent)
    : QObject(parent ? parent : slider), m_slider(slider), m_edit(edit) {
    m_slider->installEventFilter(this);
    connect(m_slider, &QSlider::sliderReleased, this, &SliderEditPair::report);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (onEdited) onEdited(text);
    });
}

void SliderEditPair::ShowValue(int value) {
    m_edit->setText(QString::number(value));
}

bool SliderEditPair::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_slider || event->type() != QEvent::MouseButtonRelease ||
        !m_slider->isEnabled())
        return false;
    // The slider takes the release first, so its value is final when the owner reads it. A
    // thumb let go says so itself (sliderReleased); only a groove click needs telling.
    const bool thumbWasDown = m_slider->isSliderDown();
    m_slider->event(event);
    if (!thumbWasDown) report();
    return true;
}

void SliderEditPair::report() {
    const int value = m_slider->value();
    if (onReleased)
        onReleased(value);
    else
        ShowValue(value);
}
