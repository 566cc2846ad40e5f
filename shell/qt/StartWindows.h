#pragma once

#include <QDialog>
#include <QPixmap>
#include <QTimer>

class QLabel;
class QMouseEvent;
class QPaintEvent;

// The splash window (template 1035, picture 2109): closes itself after m_nDelay
// milliseconds or at a left click.
class CInitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CInitDlg(int delayMilliseconds, QWidget* parent = nullptr);
    int m_nDelay;
    // Timer 1: closes the window with OK.
    void OnTimer();
    bool IsTimerRunning() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    QPixmap m_picture;
};

// The about box, its picture and the program's version.
class CDlg_AboutTIRO : public QDialog {
    Q_OBJECT
public:
    explicit CDlg_AboutTIRO(int version, QWidget* parent = nullptr);
    QString VersionText() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_pVersion = nullptr;
    QPixmap m_picture;
};

// The program's own pictures, drawn here: 2109 the splash, 1131 the about box.
QPixmap DrawSplashPicture();
QPixmap DrawAboutPicture();
