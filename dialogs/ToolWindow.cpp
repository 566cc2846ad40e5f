/*
 * Sends Enter, Escape and the close box through the virtual OnOK and OnCancel, whose base versions
 * end in QDialog::done with the matching result.
 */
#include "dialogs/ToolWindow.h"

#include "dialogs/DialogControls.h"

#include <QCloseEvent>
#include <QKeyEvent>

// CustomizeWindowHint drops the default caption buttons, so the close box appears only when asked
// for.
CToolWindow::CToolWindow(QWidget* owner, bool withCloseBox)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         (withCloseBox ? Qt::WindowCloseButtonHint : Qt::WindowFlags())) {
    setModal(false);
}

void CToolWindow::OnOK() {
    EndOK();
}

void CToolWindow::OnCancel() {
    EndCancel();
}

void CToolWindow::EndOK() {
    // Not accept(), which is overridden to call OnOK and would recurse back here without end.
    QDialog::done(QDialog::Accepted);
}

void CToolWindow::EndCancel() {
    QDialog::done(QDialog::Rejected);
}

void CToolWindow::keyPressEvent(QKeyEvent* event) {
    if (HandleDialogEnter(*this, *event, [this] { OnOK(); })) return;
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CToolWindow::closeEvent(QCloseEvent* event) {
    // The close box is the Cancel ending; closing only hides, so the window stays for the
    // next showing.
    if (isVisible()) OnCancel();
    event->accept();
}
