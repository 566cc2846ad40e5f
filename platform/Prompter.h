#pragma once

#include <string_view>

// Message boxes and yes/no/cancel questions. The user interface shows them; tests script
// the answers.
class Prompter {
public:
    enum Buttons { kButtonsOk, kButtonsYesNo, kButtonsYesNoCancel, kButtonsOkCancel };
    enum Answer { kAnswerOk, kAnswerYes, kAnswerNo, kAnswerCancel };

    virtual ~Prompter() = default;
    virtual Answer ShowMessage(std::u16string_view text, Buttons buttons = kButtonsOk) = 0;
};
