#pragma once

#include <QObject>

#include <functional>

class QLineEdit;
class QSlider;

// A slider and the edit that shows its value. The pair watches the slider's mouse release
// after the slider itself has taken it, so a thumb drag and a click in the groove (which
// moves the slider a page without ever pressing the thumb) end the same way. It lives
// here, beside the dialog bar that shares it; the dialogs reach it through
// dialogs/DialogControls.h.
class SliderEditPair : public QObject {
    Q_OBJECT
public:
    // Neither control is owned; the pair is a child of parent (the slider when null).
    SliderEditPair(QSlider* slider, QLineEdit* edit, QObject* parent = nullptr);

    QSlider* Slider() const { return m_slider; }
    QLineEdit* Edit() const { return m_edit; }

    // Once per release, with the slider's value: when the thumb is let go (however it was
    // held) or after a mouse release that held no thumb; unset: ShowValue(value).
    std::function<void(int value)> onReleased;
    // Every change of the edit's text, typed or written by ShowValue; unset: nothing.
    std::function<void(const QString& text)> onEdited;

    // Writes value into the edit as a decimal number (onEdited hears of it).
    void ShowValue(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();
    QSlider* m_slider;
    QLineEdit* m_edit;
};
