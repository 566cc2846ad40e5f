/*
 * Keeps a button down while m_pushed is set: each handler lets CShadeButton act first, then
 * restores the down state that this may have cleared.
 */
#include "movie/StateButton.h"

void CStateButton::SetState(bool pushed) {
    m_pushed = pushed;
    setDown(pushed);
    update();
}

void CStateButton::focusOutEvent(QFocusEvent* event) {
    CShadeButton::focusOutEvent(event);
    if (m_pushed) setDown(true);
}

void CStateButton::mouseReleaseEvent(QMouseEvent* event) {
    CShadeButton::mouseReleaseEvent(event);
    if (m_pushed) setDown(true);
}

void CStateButton::mouseMoveEvent(QMouseEvent* event) {
    CShadeButton::mouseMoveEvent(event);
    if (m_pushed) setDown(true);
}
