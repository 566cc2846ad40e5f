#pragma once

#include "platform/WindowSource.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>

class CShadeButton;
class QListWidget;

// The screen capture's chooser: "Desktop" and the visible top-level windows by title. OK
// keeps the chosen window; CaptureChosen then copies its area from the screen.
class DlgCapture : public QDialog {
    Q_OBJECT
public:
    explicit DlgCapture(WindowSource& source, QWidget* parent = nullptr);
    ~DlgCapture() override;

    int exec() override;
    void OnInitDialog();
    void OnOK();

    QString m_strTitle;
    WindowId m_hWndChosen = kDesktopWindow;

    QListWidget* WindowList() const { return m_pList; }
    CShadeButton* OkButton() const { return m_pOk; }

private:
    WindowSource& m_source;
    bool m_initialised = false;
    QListWidget* m_pList = nullptr;
    CShadeButton* m_pOk = nullptr;
};

// The pixels of window (kDesktopWindow: the whole screen) as it lies on screen, read after
// it was raised and the screen had a moment to repaint; null when the window is gone,
// wholly off screen, too large a picture or the read fails.
QImage CaptureChosen(WindowSource& source, WindowId window);
// The screen as a picture: the bytes of the surface, opaque.
QImage ImageFromSurface(const Surface& pixels);
