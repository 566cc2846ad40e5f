/*
 * Declares a prompter that asks its questions in Qt message boxes.
 */
#pragma once

#include "platform/Prompter.h"

class QWidget;

// Message boxes over the given window.
class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : m_pParent(parent) {}
    Answer ShowMessage(std::u16string_view text, Buttons buttons = kButtonsOk) override;

private:
    // Not owned; when null, the box has no parent window.
    QWidget* m_pParent;
};
