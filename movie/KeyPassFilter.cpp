/*
 * Swallows Return, Enter and Escape presses that reach the watched window itself, which must be
 * the filter's parent; other keys, events and objects pass through untouched.
 */
#include "movie/KeyPassFilter.h"

#include <QKeyEvent>
#include <QWidget>

void KeyPassFilter::Install(QWidget* window) {
    window->installEventFilter(new KeyPassFilter(window));
}

bool KeyPassFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != parent()) return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}
