#pragma once

#include <QDialog>

class QCloseEvent;
class QKeyEvent;

// A modeless tool window: made once, hidden, as a tool window of the main window, then
// only shown, hidden and moved. Enter runs the OK handling (a focused button takes it as
// its own press), Escape and the close box the Cancel handling; both endings only hide.
class CToolWindow : public QDialog {
    Q_OBJECT
public:
    // withCloseBox: the window has a system menu and so a close box in its caption.
    CToolWindow(QWidget* owner, bool withCloseBox);

    // The OK and Cancel handling; the base's only hides the window.
    virtual void OnOK();
    virtual void OnCancel();

    // A tool button's picture as the frame's tool selection gives it; button is the
    // position in the frame's list of the window's tool buttons. Windows without such
    // buttons ignore it.
    virtual void SetToolButtonIcon(int /*button*/, int /*icon*/) {}

    // Routes Qt's own endings (Escape, the close box) through the handlers above.
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    // The base endings: they hide the window and nothing else.
    void EndOK();
    void EndCancel();

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
