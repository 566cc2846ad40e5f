/*
 * Builds a message box for the text and button set, waits until the user closes it and turns the
 * button pressed into an Answer.
 */
#include "platform/qt/QtPrompter.h"

#include "platform/qt/QtText.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>

#include <utility>

Prompter::Answer QtPrompter::ShowMessage(std::u16string_view text, Buttons buttons) {
    const QString message = ToQString(text);
    // Stays as it is for kButtonsOk and for a value that none of the cases below names.
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    if (buttons == kButtonsYesNo)
        shown = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == kButtonsYesNoCancel)
        shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    else if (buttons == kButtonsOkCancel)
        shown = QMessageBox::Ok | QMessageBox::Cancel;
    const auto icon = buttons == kButtonsOk ? QMessageBox::Information : QMessageBox::Question;
    // Titled with the program's name, as its messages always were, not with the binary's.
    QMessageBox box(icon, ToQString(u"Brisca"), message, shown, m_pParent);
    // The question boxes read as the Korean system's own do, whatever Qt's translation says.
    static const std::pair<QMessageBox::StandardButton, const char16_t*> kTexts[] = {
        {QMessageBox::Ok, u"확인"},
        {QMessageBox::Yes, u"예"},
        {QMessageBox::No, u"아니요"},
        {QMessageBox::Cancel, u"취소"},
    };
    // The table covers all four buttons; button() gives null for those this box does not show.
    for (const auto& [which, text] : kTexts)
        if (QAbstractButton* button = box.button(which)) button->setText(ToQString(text));
    // Escape counts as the button Qt picks for it: Cancel when shown, else No, or the single OK.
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
