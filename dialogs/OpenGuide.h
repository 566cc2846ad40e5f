#pragma once

#include <QDialog>

#include <functional>

// The small window under which the open command runs the browser or the open dialog: the
// first time it shows it starts the dispatcher once, then closes itself with OK.
class CDlg_PositionGuide : public QDialog {
    Q_OBJECT
public:
    explicit CDlg_PositionGuide(std::function<void()> doFileOpen, QWidget* parent = nullptr);

    bool m_bOpened = false;

protected:
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void start();

    std::function<void()> m_doFileOpen;
};

// The open command's guide: runs it modally around doFileOpen.
void RunOpenGuide(std::function<void()> doFileOpen);
