#include "dialogs/OpenGuide.h"

#include <QTimer>

CDlg_PositionGuide::CDlg_PositionGuide(std::function<void()> doFileOpen, QWidget* parent)
    : QDialog(parent), m_doFileOpen(std::move(doFileOpen)) {
    setWindowTitle(QStringLiteral("Guide"));
    setModal(true);
    // The guide is a modal loop, not a sight: shown on the screen it would peek out, empty,
    // from behind the browser and behind a message that a chosen file would not open.
    setAttribute(Qt::WA_DontShowOnScreen);
    // 68 x 34 dialog units at the base units of an 8-point dialog font.
    resize(68 * 6 / 4, 34 * 13 / 8);
}

void CDlg_PositionGuide::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    start();
}

void CDlg_PositionGuide::focusInEvent(QFocusEvent* event) {
    start();
    QDialog::focusInEvent(event);
}

void CDlg_PositionGuide::start() {
    if (m_bOpened) return;
    m_bOpened = true;
    // From the guide's own modal loop, once it runs, so that the dispatcher's windows sit
    // above it and closing them ends the loop.
    QTimer::singleShot(0, this, [this] {
        if (m_doFileOpen) m_doFileOpen();
        hide();
        accept();
    });
}

void RunOpenGuide(std::function<void()> doFileOpen) {
    CDlg_PositionGuide guide(std::move(doFileOpen));
    guide.exec();
}
