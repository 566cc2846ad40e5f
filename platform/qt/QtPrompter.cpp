#include "platform/qt/QtPrompter.h"

#include "platform/qt/QtText.h"

#include <QMessageBox>
#include <QString>

Prompter::Answer QtPrompter::ShowMessage(std::u16string_view text, Buttons buttons) {
    const QString message = ToQString(text);
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    if (buttons == kButtonsYesNo)
        shown = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == kButtonsYesNoCancel)
        shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    const auto icon = buttons == kButtonsOk ? QMessageBox::Information : QMessageBox::Question;
    QMessageBox box(icon, QString(), message, shown, m_pParent);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return kAnswerYes;
    case QMessageBox::No:
        return kAnswerNo;
    case QMessageBox::Cancel:
        return kAnswerCancel;
    default:
        return kAnswerOk;
    }
}
