#pragma once

#include "shell/qt/ShadeButton.h"

// A shade button that can be held in its pushed look by its window (the mode and motion
// choices): the look stays through focus changes and clicks until the window releases it.
class CStateButton : public CShadeButton {
    Q_OBJECT
public:
    using CShadeButton::CShadeButton;

    void SetState(bool pushed);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_pushed = false;
};
