#pragma once

#include <QObject>

class QWidget;

// The movie windows hand every key to the focused control: Enter and Esc close nothing and
// press no default button. Installed on the window itself, it only sees the keys that the
// focused control left alone. Tab is the window's own: its focusNextPrevChild returns
// false, so the control gets the key and the focus stays.
class KeyPassFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Installs one filter on window, owned by it.
    static void Install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
